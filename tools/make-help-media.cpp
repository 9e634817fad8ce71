// make-help-media: the help popups' pictures and the smart selection's help
// video, drawn by the application's own screens, offscreen, on the bundled
// sample photo, with a synthetic finger (shown as a ring where it touches).
//
//   make-help-media --pictures IMAGE-FOLDER
//       howto_manual_1/2.jpg, howto_smart_1..6.jpg (210 x 315 points) and
//       howto_calib.png (250 x 270), each also as "@2x".
//   make-help-media --video FRAME-FOLDER
//       frame_0000.png, frame_0001.png, ... (640 x 960, 15 frames a second)
//       of near, middle and far strokes and the segmentation following them;
//       tools/make-help-media.sh encodes them into help_smart.mp4.
#include "app/AppData.h"
#include "app/MainView.h"
#include "app/PhotoIntake.h"
#include "editing/AdvEditDepthView.h"
#include "editing/CanvasChildView.h"
#include "editing/FreeEditDepthView.h"
#include "platform/Image.h"
#include "platform/ImageButton.h"
#include "platform/ResourceLookup.h"
#include "platform/UserDefaults.h"
#include "platform/ViewTag.h"
#include "stereo/CalibView.h"

#include <QApplication>
#include <QDir>
#include <QImageWriter>
#include <QString>
#include <QPainter>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kFps = 15;
// The help popup's card, behind pictures that do not fill their frame.
const QColor kCard(247, 249, 251);

QPointingDevice* touchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// Points every few canvas points along a polyline, so the finger moves at
// an even speed.
std::vector<QPointF> along(const std::vector<QPointF>& corners, double step)
{
    std::vector<QPointF> points{corners.front()};
    for (size_t i = 1; i < corners.size(); ++i) {
        const QPointF d = corners[i] - corners[i - 1];
        const int n = std::max(1, int(std::ceil(std::hypot(d.x(), d.y()) / step)));
        for (int k = 1; k <= n; ++k)
            points.push_back(corners[i - 1] + d * (double(k) / n));
    }
    return points;
}

// The root view with one screen at a time, driven like a user would.
class Stage {
public:
    Stage()
    {
        MainView::registerWorkView(ViewId::PairAlignment, [](const QRect& frame, MainView* parent) -> WorkView* {
            return new CalibView(frame, parent);
        });
        MainView::registerWorkView(ViewId::ManualPainting, [](const QRect& frame, MainView* parent) -> WorkView* {
            return new FreeEditDepthView(frame, parent);
        });
        MainView::registerWorkView(ViewId::SmartSelection, [](const QRect& frame, MainView* parent) -> WorkView* {
            return new AdvEditDepthView(frame, parent);
        });
    }

    // A new root view on the sample photo (as a stereo pair with right, when
    // given) showing the screen viewId.
    bool open(ViewId viewId, const platform::Image& photo, const platform::Image& right = platform::Image())
    {
        m_root.reset();
        m_root = std::make_unique<MainView>(QRect(0, 0, 320, 480), nullptr);
        m_root->show();
        QString error;
        if (!loadPhotoIntoDocument(*m_root->getAppData(), photo, right, {}, &error)) {
            std::fprintf(stderr, "make-help-media: %s\n", qPrintable(error));
            return false;
        }
        m_root->selectWorkView(viewId, false);
        m_root->finishTransition();
        QCoreApplication::processEvents();
        return m_root->currentWorkView() != nullptr;
    }

    QWidget* root() const { return m_root.get(); }
    WorkView* screen() const { return m_root->currentWorkView(); }

    // Taps a toolbar button (it shows chosen); where the finger was.
    std::optional<QPointF> tap(int tag)
    {
        auto* button = dynamic_cast<platform::ImageButton*>(platform::viewWithTag(screen(), tag));
        if (!button)
            return std::nullopt;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        return button->mapTo(m_root.get(), QPointF(button->rect().center()));
    }

    // The finger down on the canvas and along corners (canvas points);
    // frame, when given, is called at every step with the finger's place.
    template <typename Frame>
    bool drag(const std::vector<QPointF>& corners, Frame&& frame)
    {
        QWidget* content = canvasContent();
        if (!content)
            return false;
        const std::vector<QPointF> points = along(corners, 12.0);
        QTest::touchEvent(content, touchScreen()).press(0, at(points.front()));
        if (!frame(onScreen(points.front())))
            return false;
        for (size_t i = 1; i < points.size(); ++i) {
            QTest::touchEvent(content, touchScreen()).move(0, at(points[i]));
            if (!frame(onScreen(points[i])))
                return false;
        }
        m_lastPoint = points.back();
        return true;
    }
    void lift()
    {
        QTest::touchEvent(canvasContent(), touchScreen()).release(0, at(m_lastPoint));
        QCoreApplication::processEvents();
    }
    bool stroke(const std::vector<QPointF>& corners)
    {
        if (!drag(corners, [](QPointF) { return true; }))
            return false;
        lift();
        return true;
    }

    // The screen at twice its size in points, with the finger as a ring.
    QImage picture(const std::optional<QPointF>& finger = std::nullopt) const
    {
        QCoreApplication::processEvents();
        QImage image = m_root->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (finger) {
            // The painter works in points on the double-resolution grab.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(255, 255, 255, 230), 2.0));
            painter.setBrush(QColor(255, 255, 255, 70));
            painter.drawEllipse(*finger, 14, 14);
        }
        // From here on plain pixels: 640 x 960.
        image.setDevicePixelRatio(1.0);
        return image;
    }

private:
    QWidget* canvasContent() const
    {
        if (auto* adv = dynamic_cast<AdvEditDepthView*>(screen()))
            return adv->canvas()->getContentView();
        if (auto* free = dynamic_cast<FreeEditDepthView*>(screen()))
            return free->canvas()->getContentView();
        return nullptr;
    }
    double zoom() const
    {
        if (auto* adv = dynamic_cast<AdvEditDepthView*>(screen()))
            return adv->canvas()->zoomScale();
        if (auto* free = dynamic_cast<FreeEditDepthView*>(screen()))
            return free->canvas()->zoomScale();
        return 1.0;
    }
    QPoint at(const QPointF& p) const { return (p * zoom()).toPoint(); }
    QPointF onScreen(const QPointF& p) const { return canvasContent()->mapTo(m_root.get(), p * zoom()); }

    std::unique_ptr<MainView> m_root;
    QPointF m_lastPoint;
};

// ---------------------------------------------------------------------------
// The video

class FrameWriter {
public:
    explicit FrameWriter(const QString& folder) : m_folder(folder) {}

    bool hold(const QImage& frame, int count)
    {
        for (int i = 0; i < count; ++i) {
            const QString path =
                QStringLiteral("%1/frame_%2.png").arg(m_folder).arg(m_count++, 4, 10, QLatin1Char('0'));
            if (!frame.save(path)) {
                std::fprintf(stderr, "make-help-media: cannot write %s\n", qPrintable(path));
                return false;
            }
        }
        return true;
    }
    double seconds() const { return double(m_count) / kFps; }

private:
    QString m_folder;
    int m_count = 0;
};

bool makeVideo(Stage& stage, const platform::Image& photo, const QString& folder)
{
    if (!stage.open(ViewId::SmartSelection, photo))
        return false;
    FrameWriter frames(folder);
    auto choose = [&](int tag) {
        const std::optional<QPointF> finger = stage.tap(tag);
        return finger && frames.hold(stage.picture(finger), kFps / 3);
    };
    // Draws a stroke, one frame per step, then lets the segmentation be seen.
    auto stroke = [&](const std::vector<QPointF>& corners, int holdFrames) {
        if (!stage.drag(corners, [&](QPointF finger) { return frames.hold(stage.picture(finger), 1); }))
            return false;
        stage.lift();
        return frames.hold(stage.picture(), holdFrames);
    };
    // Canvas points on the sample (320 x 240): the potted plant and the
    // table are near; the fence and the shrubs in front of it middle; the
    // sky, the trees behind and the lawn far.
    const int beat = kFps / 2;
    const bool ok = frames.hold(stage.picture(), kFps * 2 / 3) && choose(AdvEditDepthView::kCmdForeground) &&
                    stroke({{118, 95}, {122, 135}, {121, 200}}, beat) &&
                    stroke({{40, 213}, {160, 217}, {285, 211}}, kFps) && choose(AdvEditDepthView::kCmdMiddleDistance) &&
                    stroke({{205, 150}, {236, 146}, {266, 152}}, beat) && stroke({{190, 131}, {310, 132}}, beat) &&
                    stroke({{6, 131}, {44, 131}}, beat) && stroke({{28, 152}, {58, 151}}, kFps) &&
                    choose(AdvEditDepthView::kCmdBackground) && stroke({{20, 12}, {160, 8}, {300, 14}}, beat) &&
                    stroke({{10, 52}, {80, 62}, {190, 62}, {310, 52}}, beat) && stroke({{4, 76}, {44, 80}}, beat) &&
                    stroke({{186, 82}, {310, 80}}, beat) && stroke({{170, 175}, {300, 176}}, kFps * 2);
    if (ok)
        std::printf("%.1f seconds\n", frames.seconds());
    return ok;
}

// ---------------------------------------------------------------------------
// The pictures

// Writes name (and its "@2x" variant) at size points: the screen scaled to
// fill it when the proportions agree, else fitted and centred on the card.
bool writePicture(const QImage& screen, const QString& folder, const QString& name, const QSize& size)
{
    for (const int scale : {1, 2}) {
        QImage out(size * scale, QImage::Format_RGB32);
        out.fill(kCard);
        QPainter painter(&out);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setRenderHint(QPainter::Antialiasing);
        QSizeF shown = QSizeF(screen.size()).scaled(QSizeF(out.size()), Qt::KeepAspectRatio);
        const QRectF target((out.width() - shown.width()) / 2, (out.height() - shown.height()) / 2, shown.width(),
                            shown.height());
        const QImage scaled = screen.scaled(shown.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        painter.drawImage(target.topLeft(), scaled);
        painter.setPen(QPen(QColor(120, 128, 140), scale));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(target.adjusted(scale / 2.0, scale / 2.0, -scale / 2.0, -scale / 2.0));
        painter.end();
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const QString file = scale == 1 ? name : name.left(dot) + QStringLiteral("@2x") + name.mid(dot);
        QImageWriter writer(QStringLiteral("%1/%2").arg(folder, file));
        if (file.endsWith(QLatin1String(".jpg")))
            writer.setQuality(88);
        if (!writer.write(out)) {
            std::fprintf(stderr, "make-help-media: cannot write %s: %s\n", qPrintable(file),
                         qPrintable(writer.errorString()));
            return false;
        }
    }
    return true;
}

// Where a finger on the button with the tag would be.
std::optional<QPointF> buttonCentre(const Stage& stage, int tag)
{
    QWidget* button = platform::viewWithTag(stage.screen(), tag);
    if (!button)
        return std::nullopt;
    return button->mapTo(stage.root(), QPointF(button->rect().center()));
}

bool makePictures(Stage& stage, const platform::Image& photo, const QString& folder)
{
    const QSize editSize(210, 315);
    auto save = [&](const QString& name, const std::optional<QPointF>& finger, const QSize& size) {
        return writePicture(stage.picture(finger), folder, name, size);
    };
    std::optional<QPointF> finger;
    auto keepFinger = [&](QPointF p) {
        finger = p;
        return true;
    };

    // Manual painting: the finger paints the plant near; then the plant,
    // the table near and the shrubs middle, and the finger on "next".
    bool ok = stage.open(ViewId::ManualPainting, photo) && stage.tap(FreeEditDepthView::kCmdForeground) &&
              stage.stroke({{40, 215}, {160, 219}, {285, 213}}) &&
              stage.drag({{100, 170}, {140, 172}, {122, 140}, {110, 100}, {130, 90}}, keepFinger) &&
              save(QStringLiteral("howto_manual_1.jpg"), finger, editSize);
    stage.lift();
    ok = ok && stage.tap(FreeEditDepthView::kCmdMiddleDistance) && stage.stroke({{205, 150}, {236, 146}, {266, 152}}) &&
         stage.stroke({{28, 152}, {58, 151}}) &&
         save(QStringLiteral("howto_manual_2.jpg"), buttonCentre(stage, FreeEditDepthView::kCmdNext), editSize);
    if (!ok)
        return false;

    // Smart selection, page by page: a near line under way; a middle one;
    // a far one; the areas found; the eraser; "next".
    ok = stage.open(ViewId::SmartSelection, photo) && stage.tap(AdvEditDepthView::kCmdForeground) &&
         stage.drag({{118, 95}, {122, 135}, {121, 200}}, keepFinger) &&
         save(QStringLiteral("howto_smart_1.jpg"), finger, editSize);
    stage.lift();
    ok = ok && stage.stroke({{40, 213}, {160, 217}, {285, 211}}) && stage.tap(AdvEditDepthView::kCmdMiddleDistance) &&
         stage.drag({{205, 150}, {236, 146}, {266, 152}}, keepFinger) &&
         save(QStringLiteral("howto_smart_2.jpg"), finger, editSize);
    stage.lift();
    ok = ok && stage.stroke({{190, 131}, {310, 132}}) && stage.stroke({{6, 131}, {44, 131}}) &&
         stage.stroke({{28, 152}, {58, 151}}) && stage.tap(AdvEditDepthView::kCmdBackground) &&
         stage.stroke({{20, 12}, {160, 8}, {300, 14}}) &&
         stage.drag({{10, 52}, {80, 62}, {190, 62}, {310, 52}}, keepFinger) &&
         save(QStringLiteral("howto_smart_3.jpg"), finger, editSize);
    stage.lift();
    ok = ok && stage.stroke({{4, 76}, {44, 80}}) && stage.stroke({{186, 82}, {310, 80}}) &&
         stage.stroke({{170, 175}, {300, 176}}) && save(QStringLiteral("howto_smart_4.jpg"), std::nullopt, editSize);
    ok = ok && stage.tap(AdvEditDepthView::kCmdEraser) &&
         save(QStringLiteral("howto_smart_5.jpg"), buttonCentre(stage, AdvEditDepthView::kCmdEraser), editSize) &&
         stage.tap(AdvEditDepthView::kCmdForeground) &&
         save(QStringLiteral("howto_smart_6.jpg"), buttonCentre(stage, AdvEditDepthView::kCmdNext), editSize);
    if (!ok)
        return false;

    // Pair alignment: a second shot taken a step to the right, being moved
    // over the first with the arrows.
    const QImage left = photo.pixels();
    QImage right(left.size(), left.format());
    right.fill(Qt::black);
    {
        QPainter painter(&right);
        painter.drawImage(QPointF(-left.width() * 0.04, left.height() * 0.01), left);
    }
    ok = stage.open(ViewId::PairAlignment, photo, platform::Image(right));
    for (int i = 0; ok && i < 3; ++i)
        ok = stage.tap(CalibView::kCmdMoveRight).has_value();
    return ok &&
           save(QStringLiteral("howto_calib.png"), buttonCentre(stage, CalibView::kCmdMoveRight), QSize(250, 270));
}

} // namespace

int main(int argc, char** argv)
{
    const bool video = argc == 3 && std::string(argv[1]) == "--video";
    const bool pictures = argc == 3 && std::string(argv[1]) == "--pictures";
    if (!video && !pictures) {
        std::fprintf(stderr, "usage: make-help-media --pictures IMAGE-FOLDER | --video FRAME-FOLDER\n");
        return 2;
    }
    // Offscreen at the phone's double resolution, with preferences and
    // documents of its own, so that nothing of the user's is read or written.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "make-help-media: no temporary folder\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    setenv("NIMBALIGHT_DOCUMENTS", qPrintable(home.filePath(QStringLiteral("documents"))), 1);
    QApplication app(argc, argv);
    platform::setHighResolutionScreen(true);
    platform::UserDefaults::setStoragePath(home.filePath(QStringLiteral("defaults.ini")));
    for (const char* key : {"ShowCalibHelp", "ShowPaintingHelp", "ShowStrokingHelp", "ShowTwoShotHelp"})
        platform::UserDefaults::setBool(QString::fromLatin1(key), false);

    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make-help-media: cannot create %s\n", argv[2]);
        return 1;
    }
    QString error;
    const platform::Image photo =
        platform::Image::fromFile(platform::resourcePath(QStringLiteral("sample/sample.jpg")), &error);
    if (photo.isNull()) {
        std::fprintf(stderr, "make-help-media: %s\n", qPrintable(error));
        return 1;
    }

    Stage stage;
    const bool ok = video ? makeVideo(stage, photo, folder) : makePictures(stage, photo, folder);
    if (!ok) {
        std::fprintf(stderr, "make-help-media: a screen did not take a step\n");
        return 1;
    }
    return 0;
}
