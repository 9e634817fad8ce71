/*
 * Turns a share command from the effect screen into a full-size render and hands the result to the
 * photo album, the mail composer, the Instagram handler or a service upload view. onCommand checks
 * the command, works out the output size from the size preferences and asks for confirmation.
 * startRender then runs saveImage_mainTask under the task's progress display, and share_postTask
 * keeps the pixels in m_matForSave and dispatches them. Callbacks that arrive later hold weak
 * copies of m_self, a shared pointer to this object, so after the helper is destroyed they do
 * nothing. A running task or an open service view (m_shareView) blocks new commands.
 */
#include "share/ShareHelper.h"

#include "Effector/Effector.h"
#include "Effector/EffectorCallback.h"
#include "Effector/FinishingStages.h"
#include "app/AppData.h"
#include "app/MainView.h"
#include "platform/DocumentsFolder.h"
#include "platform/ExternalProgram.h"
#include "platform/JpegCodec.h"
#include "platform/PhotoAlbum.h"
#include "platform/ProgressHud.h"
#include "platform/SystemLog.h"
#include "share/AlbumWriter.h"
#include "share/Twitter.h"
#include "share/Flickr.h"
#include "share/Picasa.h"
#include "ui/HUDMessage.h"
#include "ui/Localized.h"
#include "ui/LwAlertView.h"

#include <opencv2/imgproc.hpp>

#include <QEasingCurve>
#include <QFile>
#include <QImage>
#include <QPropertyAnimation>
#include <QUrl>

#include <utility>

namespace {

// How long the "SAVED" message stays on screen.
constexpr double kSavedMessageSeconds = 2.0;
// Message keys handed to showAlert, which localizes them.
constexpr char kFullPhotoUnreadableKey[] = "FULL_PHOTO_UNREADABLE";
constexpr char kShareWriteFailedKey[] = "SHARE_WRITE_FAILED";
constexpr char kServiceNotAvailableKey[] = "SERVICE_NOT_AVAILABLE";
// File name, under the documents folder, that every service view is given for its stored
// credentials.
constexpr char kCredentialStoreFile[] = "upload.sqlite";
// The multipart boundary string handed to each service view.
constexpr char kUploadBoundary[] = "Larch_Wise_Boundary";

bool isCommand(int tag)
{
    // Every tag from Album to Instagram inclusive counts as a command, so a new command must be
    // numbered inside that range. Any other tag is ignored.
    return tag >= int(ShareCommand::Album) && tag <= int(ShareCommand::Instagram);
}

// The first line of "gio mime TYPE" names the default application when
// there is one ("Default application for 'TYPE': app.desktop"); otherwise it
// says there is none and the lines after it list other candidates, which
// are not defaults.
QString desktopIdFromGio(const QByteArray& output)
{
    // Only the first line counts. For example, "Default application for 'image/x': foo.desktop"
    // ends with ".desktop", and its last space-separated word "foo.desktop" is returned. Any other
    // first line yields an empty string.
    const QString first = QString::fromUtf8(output).section(QLatin1Char('\n'), 0, 0).trimmed();
    if (!first.endsWith(QLatin1String(".desktop")))
        return {};
    return first.section(QLatin1Char(' '), -1);
}

// The timing curves of the platform's ease-out and ease-in.
QEasingCurve cubicBezier(QPointF c1, QPointF c2)
{
    // A single segment from (0,0) to (1,1), shaped by c1 and c2. animateShareView passes
    // (0,0),(0.58,1) for the slide in and (0.42,0),(1,1) for the slide out.
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

} // namespace

const std::vector<ServiceViewRow>& serviceViewRows()
{
    // Built once, on the first call. A service without a row here, such as Facebook, has no
    // creator unless setServiceViewCreator supplies one.
    static const std::vector<ServiceViewRow> rows{
        {ShareCommand::Twitter,
         [](const QRect& frame, const QString& path) -> ShareView* { return new Twitter(frame, path); }},
        {ShareCommand::Flickr,
         [](const QRect& frame, const QString& path) -> ShareView* { return new Flickr(frame, path); }},
        {ShareCommand::Picasa,
         [](const QRect& frame, const QString& path) -> ShareView* { return new Picasa(frame, path); }},
    };
    return rows;
}

// m_self holds this pointer for the life of the helper. When the helper is destroyed, every weak
// copy handed to a callback fails to lock.
ShareHelper::ShareHelper(QWidget* screen, MainView* root)
    : m_effectView(screen), m_root(root), m_self(std::make_shared<ShareHelper*>(this))
{}

ShareHelper::~ShareHelper()
{
    // An open service view goes with the dispatcher, not after it.
    if (m_shareView) {
        // The delegate is cleared first, so the view no longer reports to this helper while it is
        // deleted.
        m_shareView->setDelegate(nullptr);
        delete m_shareView.data();
    }
}

bool ShareHelper::isBusy() const
{
    return m_task.isRunning();
}

void ShareHelper::onCommand(int tag)
{
    // An open service view covers the effect screen, but the screen's
    // shortcuts (Ctrl+S, Ctrl+E) still reach here while it is typed in.
    if (!isCommand(tag) || isBusy() || m_shareView)
        return;
    const auto command = static_cast<ShareCommand>(tag);
    switch (command) {
    case ShareCommand::Facebook:
    case ShareCommand::Twitter:
    case ShareCommand::Flickr:
    case ShareCommand::Picasa:
        // Services are checked before the confirmation and the render, so the user never waits for
        // a picture that has no view to go to.
        if (!serviceViewCreator(command)) {
            showAlert(QString(), QString::fromLatin1(kServiceNotAvailableKey));
            return;
        }
        break;
    default: break;
    }

    const AppData* doc = m_root->getAppData();
    if (!doc || !doc->m_pDepthMap || doc->m_orgWidth < 1 || doc->m_orgHeight < 1)
        return; // the effect screen is never open without a photo and its depth map
    // outputSize combines the command, the saved size preferences and the photo's original size. A
    // refusal carries the message key, which is shown with a CLOSE button.
    const OutputSize output =
        outputSize(command, SizePreferences::fromUserDefaults(), QSize(doc->m_orgWidth, doc->m_orgHeight));
    if (output.refused()) {
        showAlert(QString(), output.refusalKey, "CLOSE");
        return;
    }

    // The confirmation is answered later, so the callback holds a weak copy. The size is captured
    // now, so preference changes made while the alert is up do not apply to this render.
    std::weak_ptr<ShareHelper*> weak = m_self;
    const QSize size = output.size;
    // NO is button 0 and the single extra YES button is index 1. Only YES starts the render.
    LwAlertView::showWithCompletion(QString(), localized(confirmationMessageKey(command).toUtf8().constData()),
                                    localized("NO"), {localized("YES")}, m_effectView,
                                    [weak, command, size](int index) {
                                        const auto self = weak.lock();
                                        if (self && index == 1)
                                            (*self)->startRender(command, size);
                                    });
}

void ShareHelper::startRender(ShareCommand command, QSize size)
{
    // These are checked again because the confirmation's answer arrives later. By then another
    // render may be running or the effect screen may be gone.
    if (isBusy() || !m_effectView)
        return;
    // The document stays put while the progress display blocks the user.
    const AppData* doc = m_root->getAppData();
    // The main task records the command and the size in the task's parameters and renders. The
    // completion passes the Render to share_postTask.
    m_task.start(
        m_effectView,
        [doc, command, size](AsyncTask* task) {
            task->setParam1(int(command));
            task->setParam2(size.width());
            task->setParam3(size.height());
            return saveImage_mainTask(task, *doc, size);
        },
        [this, command](AsyncTask*, Render render) { share_postTask(command, std::move(render)); });
}

ShareHelper::Render ShareHelper::saveImage_mainTask(AsyncTask* task, const AppData& doc, QSize size)
{
    Render render;
    std::unique_ptr<LensBlurEffectCallback> callback;
    // A progress callback exists only when the task has a HUD. Otherwise applyEffect receives
    // null.
    if (platform::ProgressHud* hud = task->getHud())
        callback = std::make_unique<LensBlurEffectCallback>(*hud);
    cv::Mat depth;
    // The depth map is scaled bicubically to the output size, so depth and image share dimensions.
    // For example, a 320x240 map becomes 2048x1536 for a 2048x1536 output.
    cv::resize(*doc.m_pDepthMap, depth, cv::Size(size.width(), size.height()), 0, 0, cv::INTER_CUBIC);
    prepareDepth(doc, depth);
    cv::Mat image;
    // On failure, applyEffect fills render.error and the image stays empty, which share_postTask
    // reports.
    if (!applyEffect(image, doc, depth, doc.m_focusDepth, size.width(), size.height(), true, callback.get(),
                     &render.error)) {
        return render;
    }
    // Success with no pixels is also treated as a failure, and the reason names the blur type.
    if (image.empty()) {
        render.error = QStringLiteral("the document's blur type %1 renders nothing").arg(doc.m_blurType);
        return render;
    }
    // The sticker and filter go on before the vignette and colour mask, and each uses the resized
    // depth.
    applyStickerAndFilter(doc, image, depth);
    applyVignetteAndColorMask(doc, image, depth);
    render.image = std::move(image);
    return render;
}

void ShareHelper::share_postTask(ShareCommand command, Render render)
{
    // An empty image covers both failure paths. The reason goes to the system log only, and the
    // user sees a generic message.
    if (render.image.empty()) {
        platform::systemLog("Nothing rendered for command %d: %s", int(command), qPrintable(render.error));
        showAlert(localized("ERROR"), QString::fromLatin1(kFullPhotoUnreadableKey));
        return;
    }
    // The pixels stay in the member so that the QImage built on them remains usable through the
    // dispatch below.
    m_matForSave = std::move(render.image);
    // A view of the result's pixels, valid while m_matForSave holds them.
    const QImage picture(m_matForSave.data, m_matForSave.cols, m_matForSave.rows, qsizetype(m_matForSave.step[0]),
                         QImage::Format_ARGB32);
    switch (command) {
    case ShareCommand::Album: saveToAlbum(picture); break;
    case ShareCommand::Mail: sendMail(picture); break;
    case ShareCommand::Instagram: handToInstagram(picture); break;
    case ShareCommand::Facebook:
    case ShareCommand::Twitter:
    case ShareCommand::Flickr:
    case ShareCommand::Picasa: sendToSNS(command, picture); break;
    }
}

ShareViewCreator ShareHelper::serviceViewCreator(ShareCommand command) const
{
    // A per-helper override comes first, then the built-in table. An empty creator means the
    // service is unavailable.
    if (const auto it = m_creatorOverrides.find(command); it != m_creatorOverrides.end())
        return it->second;
    for (const ServiceViewRow& row : serviceViewRows())
        if (row.command == command)
            return row.create;
    return {};
}

void ShareHelper::setServiceViewCreator(ShareCommand command, ShareViewCreator create)
{
    // Passing an empty creator removes the override, which brings back the built-in table's entry
    // if there is one.
    if (create)
        m_creatorOverrides[command] = std::move(create);
    else
        m_creatorOverrides.erase(command);
}

bool ShareHelper::sendToSNS(ShareCommand command, const QImage& picture)
{
    const ShareViewCreator create = serviceViewCreator(command);
    // Only one service view can be open at a time. Without a creator or an effect screen, nothing
    // is shown.
    if (!create || m_shareView || !m_effectView)
        return false;
    // The view is created at the origin at its full size, and animateShareView moves it below and
    // slides it up.
    ShareView* view = create(QRect(0, 0, ShareView::kWidth, ShareView::kHeight),
                             platform::documentPath(QString::fromLatin1(kCredentialStoreFile)));
    if (!view)
        return false;
    m_shareView = view;
    view->setDelegate(this);
    // The picture outlives m_matForSave, which the next render replaces.
    view->setPhoto(platform::Image(picture.copy()));
    view->setBoundary(QString::fromLatin1(kUploadBoundary));
    // As a child of the effect screen, the view is deleted with the screen if it is still open.
    view->setParent(m_effectView);
    animateShareView(true, view);
    return true;
}

void ShareHelper::animateShareView(bool show, ShareView* view)
{
    const int height = ShareView::kHeight;
    // The animation is a child of the view and is also deleted when it stops.
    auto* slide = new QPropertyAnimation(view, "pos", view);
    slide->setDuration(kShareViewSlideMs);
    if (show) {
        // The view starts one view height below its place and slides up to (0,0). The keyboard
        // opens only after the slide ends, and only if the view asks for it.
        view->move(0, height);
        view->show();
        view->raise();
        slide->setStartValue(QPoint(0, height));
        slide->setEndValue(QPoint(0, 0));
        slide->setEasingCurve(cubicBezier(QPointF(0, 0), QPointF(0.58, 1)));
        QObject::connect(slide, &QPropertyAnimation::finished, view, [view] {
            if (view->needInitialKeyboardOpen())
                view->showKeyboard(true);
        });
    } else {
        // The slide out starts from the current position, so a close during the slide in carries
        // on from wherever the view is. The view is deleted after the slide.
        slide->setStartValue(view->pos());
        slide->setEndValue(QPoint(0, height));
        slide->setEasingCurve(cubicBezier(QPointF(0.42, 0), QPointF(1, 1)));
        QObject::connect(slide, &QPropertyAnimation::finished, view, [view] {
            view->hide();
            view->deleteLater();
        });
    }
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ShareHelper::shareViewFinished(ShareView* view, bool)
{
    if (!view)
        return;
    // The keyboard is closed before the view slides away.
    view->showKeyboard(false);
    // A second report (a key press during the slide) changes nothing.
    view->setDelegate(nullptr);
    animateShareView(false, view);
}

void ShareHelper::saveToAlbum(const QImage& picture)
{
    // Camera photos and stereo pairs have no album reference and are saved
    // without copied metadata.
    const AppData* doc = m_root->getAppData();
    // Only a local-file asset URL gives a source for the writer. Anything else passes an empty
    // path.
    const QString source = doc && doc->m_assetURL.isLocalFile() ? doc->m_assetURL.toLocalFile() : QString();
    const AlbumWriteResult result = writePictureToAlbum(picture, platform::photoAlbumFolder(), source);
    // The write is finished with picture, whose pixels these are, so they are freed whatever the
    // result.
    m_matForSave.release();
    if (!result.ok()) {
        platform::systemLog("The album write failed: %s", qPrintable(result.error));
        showAlert(localized("ERROR"), QString::fromLatin1(kSaveFailedMessageKey));
        return;
    }
    // The message appears only if the effect screen still exists.
    if (m_effectView)
        HUDMessage::showMessage(localized("SAVED"), QStringLiteral("checkmark.png"), m_effectView,
                                kSavedMessageSeconds);
}

void ShareHelper::sendMail(const QImage& picture)
{
    // The same file name is used for every mail, so each mail overwrites the previous one.
    const QString path = platform::documentPath(QStringLiteral("saved.jpg"));
    QString error;
    if (!platform::writeJpegFile(path, picture, platform::kJpegBestQuality, &error)) {
        platform::systemLog("\"saved.jpg\" could not be written: %s", qPrintable(error));
        showAlert(localized("ERROR"), QString::fromLatin1(kShareWriteFailedKey));
        return;
    }
    // The subject is localized and the body comes from kMailBody. The JPEG just written is
    // attached.
    const QStringList arguments{QStringLiteral("--utf8"),
                                QStringLiteral("--subject"),
                                localized("Mail from Nimbalight"),
                                QStringLiteral("--body"),
                                QString::fromLatin1(kMailBody),
                                QStringLiteral("--attach"),
                                path};
    std::weak_ptr<ShareHelper*> weak = m_self;
    // xdg-email only says whether the composer was opened with the mail;
    // sending, saving as a draft and cancelling happen in the mail client
    // and are not reported back. Its exit statuses: 0 the composer is open;
    // 1 a bad command line, 2 the attachment is missing, 3 no mail client
    // found, 4 the client failed, 5 the attachment cannot be read; each of
    // those, and xdg-email missing, is a failed mail.
    platform::runProgram(QStringLiteral("xdg-email"), arguments, platform::ProgramWait::ForExit,
                         [weak](const platform::ProgramOutcome& outcome) {
                             // Success only means the composer opened with the mail, so there is
                             // nothing more to do.
                             if (outcome.succeeded())
                                 return;
                             if (!outcome.started)
                                 platform::systemLog("xdg-email could not be started (is xdg-utils installed?)");
                             else
                                 platform::systemLog("xdg-email failed with exit status %d%s", outcome.exitCode,
                                                     outcome.crashed ? " (crashed)" : "");
                             // The failure is always logged, but the alert appears only if the
                             // helper still exists.
                             if (const auto self = weak.lock())
                                 (*self)->showAlert(QStringLiteral("e-mail"), QStringLiteral("MAIL_FAILED"));
                         });
}

void ShareHelper::handToInstagram(const QImage& picture)
{
    const QString path = platform::documentPath(QStringLiteral("ig.igo"));
    // An old file is never handed over in place of the new one.
    QFile::remove(path);
    QString error;
    if (!platform::writeJpegFile(path, picture, platform::kJpegBestQuality, &error)) {
        platform::systemLog("\"ig.igo\" could not be written: %s", qPrintable(error));
        showAlert(localized("ERROR"), QString::fromLatin1(kShareWriteFailedKey));
        return;
    }
    // The application registered for the type: xdg-mime where xdg-utils is
    // installed, GIO's database otherwise.
    const QString type = QString::fromLatin1(kInstagramMimeType);
    std::weak_ptr<ShareHelper*> weak = m_self;
    // xdg-mime is tried first. If it started, the first line of its output is the handler id
    // (empty when it failed), and GIO is not asked. GIO runs only when xdg-mime could not be
    // started.
    platform::runProgram(
        QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type},
        platform::ProgramWait::ForExit, [weak, type, path](const platform::ProgramOutcome& outcome) {
            const auto self = weak.lock();
            if (!self)
                return;
            if (outcome.started) {
                const QString id = outcome.succeeded()
                                       ? QString::fromUtf8(outcome.output).trimmed().section(QLatin1Char('\n'), 0, 0)
                                       : QString();
                (*self)->launchInstagramHandler(id, path);
                return;
            }
            platform::runProgram(QStringLiteral("gio"), {QStringLiteral("mime"), type}, platform::ProgramWait::ForExit,
                                 [weak, path](const platform::ProgramOutcome& gio) {
                                     if (const auto again = weak.lock())
                                         (*again)->launchInstagramHandler(
                                             gio.succeeded() ? desktopIdFromGio(gio.output) : QString(), path);
                                 });
        });
}

void ShareHelper::launchInstagramHandler(const QString& desktopId, const QString& file)
{
    // An empty command stands for no usable handler. The log entry is written only when an id was
    // found but its entry gave no command, while the alert appears in both cases.
    const QStringList command = platform::desktopEntryCommand(desktopId, file);
    if (command.isEmpty()) {
        if (!desktopId.isEmpty())
            platform::systemLog("The handler \"%s\" of %s has no usable desktop entry", qPrintable(desktopId),
                                kInstagramMimeType);
        showAlert(localized("CANT_INSTAGRAM_TITLE"), QStringLiteral("CANT_INSTAGRAM"));
        return;
    }
    std::weak_ptr<ShareHelper*> weak = m_self;
    // A detached program reports only whether it started. Nothing that happens afterwards comes
    // back here.
    platform::runProgram(command.first(), command.mid(1), platform::ProgramWait::Detached,
                         [weak, command](const platform::ProgramOutcome& outcome) {
                             if (outcome.started)
                                 return;
                             platform::systemLog("\"%s\" could not be started", qPrintable(command.first()));
                             if (const auto self = weak.lock())
                                 (*self)->showAlert(localized("CANT_INSTAGRAM_TITLE"),
                                                    QStringLiteral("CANT_INSTAGRAM"));
                         });
}

void ShareHelper::showAlert(const QString& title, const QString& messageKey, const char* buttonKey)
{
    // The alert has no extra buttons and no completion. Only messageKey is localized here, so
    // callers pass a title that is already final.
    LwAlertView::showWithCompletion(title, localized(messageKey.toUtf8().constData()), localized(buttonKey), {},
                                    m_effectView, nullptr);
}
