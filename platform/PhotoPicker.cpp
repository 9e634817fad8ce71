#include "platform/PhotoPicker.h"

#include "platform/CameraDevice.h"
#include "platform/CameraSession.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace platform {

namespace {

constexpr int kCameraBarHeight = 60;
// The user default that keeps the folder of the last photo chosen.
constexpr char kLastPhotoFolderKey[] = "LastPhotoFolder";

QStringList photoNameFilters()
{
    return {QStringLiteral("Photos (*.jpg *.jpeg *.JPG *.JPEG *.png *.PNG *.bmp *.gif *.tif *.tiff *.webp "
                           "*.heic *.HEIC *.heif *.HEIF *.avif)"),
            QStringLiteral("All files (*)")};
}

PhotoPicker::FileChooser& fileChooser()
{
    static PhotoPicker::FileChooser chooser;
    return chooser;
}

} // namespace

PhotoPicker::PhotoPicker(SourceType source, QWidget* parent) : QWidget(parent), m_source(source)
{
    setAutoFillBackground(true);
    if (source == SourceType::PhotoLibrary)
        buildLibrary();
    else
        buildCamera();
}

PhotoPicker::~PhotoPicker() = default;

bool PhotoPicker::isSourceTypeAvailable(SourceType source)
{
    return source == SourceType::PhotoLibrary || hasCamera();
}

QString PhotoPicker::picturesFolder()
{
    // A dialog told to open in a folder that does not exist (no Pictures on a
    // fresh account) opens wherever it was last or where the program started.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return !pictures.isEmpty() && QFileInfo(pictures).isDir() ? pictures : QDir::homePath();
}

QString PhotoPicker::startFolder()
{
    const QString last = UserDefaults::stringForKey(QString::fromLatin1(kLastPhotoFolderKey));
    // A folder since removed (or an unplugged disk) would open an empty,
    // confusing dialog.
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return picturesFolder();
}

void PhotoPicker::rememberFolderOf(const QString& chosenPath)
{
    if (chosenPath.isEmpty())
        return;
    UserDefaults::setObject(QString::fromLatin1(kLastPhotoFolderKey), QFileInfo(chosenPath).absolutePath());
}

QString PhotoPicker::choosePhotoFile(QWidget* parent, const QString& title)
{
    const QString folder = startFolder();
    QString path;
    if (fileChooser()) {
        path = fileChooser()(parent, title, folder);
    } else {
        const QStringList filters = photoNameFilters();
        path = QFileDialog::getOpenFileName(parent, title, folder, filters.join(QStringLiteral(";;")));
    }
    rememberFolderOf(path);
    return path;
}

void PhotoPicker::setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

void PhotoPicker::setDidFinishPicking(std::function<void(PhotoPicker*, const MediaInfo&)> handler)
{
    m_didFinish = std::move(handler);
}

void PhotoPicker::setDidCancel(std::function<void(PhotoPicker*)> handler)
{
    m_didCancel = std::move(handler);
}

void PhotoPicker::finishPicking(const MediaInfo& info)
{
    // One answer per picker, however often the user taps.
    if (m_bReported)
        return;
    m_bReported = true;
    if (m_didFinish)
        m_didFinish(this, info);
}

void PhotoPicker::cancel()
{
    if (m_bReported)
        return;
    m_bReported = true;
    if (m_didCancel)
        m_didCancel(this);
}

void PhotoPicker::buildLibrary()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_fileDialog = new QFileDialog(this, Qt::Widget);
    // Qt's own dialog: it can live inside the screen, and it behaves the
    // same on every desktop and offscreen.
    m_fileDialog->setOption(QFileDialog::DontUseNativeDialog);
    m_fileDialog->setFileMode(QFileDialog::ExistingFile);
    m_fileDialog->setAcceptMode(QFileDialog::AcceptOpen);
    m_fileDialog->setViewMode(QFileDialog::List);
    m_fileDialog->setDirectory(startFolder());
    m_fileDialog->setNameFilters(photoNameFilters());
    m_fileDialog->setWindowTitle(localizedString(QStringLiteral("SELECT_PHOTO")));
    // QDialog makes itself a window whatever the flags it was made with.
    m_fileDialog->setWindowFlags(Qt::Widget);
    m_fileDialog->setSizeGripEnabled(false);
    layout->addWidget(m_fileDialog);
    // A dialog stays hidden until told, even inside another view; and it
    // keeps the desktop's colours, not the black of the window it covers.
    // (Roles taken over unchanged from the application count as unset and
    // would be inherited from the window; these are set for good.)
    const QPalette desktop = QApplication::palette();
    QPalette palette = desktop;
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText, QPalette::Base, QPalette::Text,
                                     QPalette::Button, QPalette::ButtonText})
        palette.setColor(role, desktop.color(role));
    setPalette(palette);
    m_fileDialog->show();
    connect(m_fileDialog, &QFileDialog::fileSelected, this, [this](const QString& path) {
        rememberFolderOf(path);
        finishPicking({Image(), QUrl::fromLocalFile(path)});
    });
    connect(m_fileDialog, &QDialog::rejected, this, [this] { cancel(); });
}

void PhotoPicker::buildCamera()
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    auto* shutter = new QPushButton(localizedString(QStringLiteral("TAKE_PICTURE")), this);
    auto* cancelButton = new QPushButton(localizedString(QStringLiteral("CANCEL")), this);
    connect(shutter, &QPushButton::clicked, this, [this] { takePicture(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    m_shutter = shutter;
    m_cancelButton = cancelButton;

    m_camera = CameraSession::openDefault(
        this,
        [this](const QImage& frame) {
            m_frame = frame;
            update();
        },
        [this](const QImage& still) { deliverCapturedImage(still); });
    if (m_camera)
        m_camera->start();
}

bool PhotoPicker::takePicture()
{
    return m_camera && m_camera->takePicture();
}

void PhotoPicker::deliverCapturedImage(const QImage& image)
{
    if (image.isNull())
        return;
    finishPicking({Image(image.convertToFormat(QImage::Format_ARGB32)), QUrl()});
}

void PhotoPicker::layoutCamera()
{
    if (!m_shutter)
        return;
    const int top = height() - kCameraBarHeight;
    m_cancelButton->setGeometry(10, top + 12, 90, kCameraBarHeight - 24);
    m_shutter->setGeometry(width() / 2 - 50, top + 8, 100, kCameraBarHeight - 16);
}

void PhotoPicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCamera();
}

void PhotoPicker::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_source != SourceType::Camera || m_frame.isNull())
        return;
    // The live picture, fitted above the button bar.
    QPainter painter(this);
    const QRectF area(0, 0, width(), height() - kCameraBarHeight);
    QSizeF size = QSizeF(m_frame.size()).scaled(area.size(), Qt::KeepAspectRatio);
    const QRectF target(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                        size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_frame);
}

} // namespace platform
