// make-help-video: the frames of the smart selection's help video
// ("help_smart.mp4"). It opens the real smart selection screen offscreen on
// the bundled sample photo, draws near, middle and far strokes with a
// synthetic finger, and saves the screen after every step as
// frame_0000.png, frame_0001.png, ... (640 x 960, 15 frames a second) into
// the folder given. tools/make-help-video.sh turns them into the video.
#include "app/AppData.h"
#include "app/MainView.h"
#include "app/PhotoIntake.h"
#include "editing/AdvEditDepthView.h"
#include "editing/CanvasChildView.h"
#include "platform/DocumentsFolder.h"
#include "platform/Image.h"
#include "platform/ImageButton.h"
#include "platform/ResourceLookup.h"
#include "platform/UserDefaults.h"
#include "platform/ViewTag.h"

#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPointingDevice>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kFps = 15;

class FrameWriter {
public:
    FrameWriter(QWidget* screen, const QString& folder) : m_screen(screen), m_folder(folder) {}

    // Saves the screen count times (count / 15 seconds), with the finger
    // drawn as a ring where it touches.
    bool hold(int count, const QPointF* finger = nullptr)
    {
        QCoreApplication::processEvents();
        QImage frame = m_screen->grab().toImage().convertToFormat(QImage::Format_RGB32);
        if (finger) {
            QPainter painter(&frame);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(frame.devicePixelRatio(), frame.devicePixelRatio());
            painter.setPen(QPen(QColor(255, 255, 255, 230), 2.0));
            painter.setBrush(QColor(255, 255, 255, 70));
            painter.drawEllipse(*finger, 14, 14);
        }
        for (int i = 0; i < count; ++i) {
            const QString path = QStringLiteral("%1/frame_%2.png").arg(m_folder).arg(m_count++, 4, 10, QLatin1Char('0'));
            if (!frame.save(path)) {
                std::fprintf(stderr, "make-help-video: cannot write %s\n", qPrintable(path));
                return false;
            }
        }
        return true;
    }
    double seconds() const { return double(m_count) / kFps; }

private:
    QWidget* m_screen;
    QString m_folder;
    int m_count = 0;
};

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

class Director {
public:
    Director(MainView* root, FrameWriter* frames) : m_root(root), m_frames(frames) {}

    AdvEditDepthView* screen() const { return dynamic_cast<AdvEditDepthView*>(m_root->currentWorkView()); }

    // Taps a toolbar button and shows it chosen.
    bool choose(int tag)
    {
        auto* button = dynamic_cast<platform::ImageButton*>(platform::viewWithTag(screen(), tag));
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
        const QPointF centre = button->mapTo(m_root, QPointF(button->rect().center()));
        return m_frames->hold(kFps / 3, &centre);
    }

    // Draws a stroke through canvas points, one frame per step, then lets
    // the segmentation be seen.
    bool stroke(const std::vector<QPointF>& corners, int holdFrames)
    {
        CanvasChildView* content = screen()->canvas()->getContentView();
        const double zoom = screen()->canvas()->zoomScale();
        const std::vector<QPointF> points = along(corners, 12.0);
        auto at = [&](const QPointF& p) { return (p * zoom).toPoint(); };
        auto onScreen = [&](const QPointF& p) { return content->mapTo(m_root, p * zoom); };
        QTest::touchEvent(content, touchScreen()).press(0, at(points.front()));
        QPointF finger = onScreen(points.front());
        if (!m_frames->hold(2, &finger))
            return false;
        for (size_t i = 1; i < points.size(); ++i) {
            QTest::touchEvent(content, touchScreen()).move(0, at(points[i]));
            finger = onScreen(points[i]);
            if (!m_frames->hold(1, &finger))
                return false;
        }
        QTest::touchEvent(content, touchScreen()).release(0, at(points.back()));
        return m_frames->hold(holdFrames);
    }

private:
    MainView* m_root;
    FrameWriter* m_frames;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-help-video FRAME-FOLDER\n");
        return 2;
    }
    // Offscreen at the phone's double resolution, with preferences and
    // documents of its own, so that nothing of the user's is read or written.
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "make-help-video: no temporary folder\n");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QT_SCALE_FACTOR", "2", 1);
    setenv("NIMBALIGHT_DOCUMENTS", qPrintable(home.filePath(QStringLiteral("documents"))), 1);
    QApplication app(argc, argv);
    platform::setHighResolutionScreen(true);
    platform::UserDefaults::setStoragePath(home.filePath(QStringLiteral("defaults.ini")));
    platform::UserDefaults::setBool(QStringLiteral("ShowStrokingHelp"), false);

    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "make-help-video: cannot create %s\n", argv[1]);
        return 1;
    }

    QString error;
    const platform::Image photo =
        platform::Image::fromFile(platform::resourcePath(QStringLiteral("sample/sample.jpg")), &error);
    if (photo.isNull()) {
        std::fprintf(stderr, "make-help-video: %s\n", qPrintable(error));
        return 1;
    }
    MainView::registerWorkView(4, [](const QRect& frame, MainView* parent) -> WorkView* {
        return new AdvEditDepthView(frame, parent);
    });
    MainView root(QRect(0, 0, 320, 480), nullptr);
    root.show();
    if (!loadPhotoIntoDocument(*root.getAppData(), photo, {}, {}, &error)) {
        std::fprintf(stderr, "make-help-video: %s\n", qPrintable(error));
        return 1;
    }
    root.selectWorkView(4, false);
    root.finishTransition();
    if (!dynamic_cast<AdvEditDepthView*>(root.currentWorkView())) {
        std::fprintf(stderr, "make-help-video: the smart selection did not open\n");
        return 1;
    }

    FrameWriter frames(&root, folder);
    Director director(&root, &frames);
    // Canvas points on the sample (320 x 240): the potted plant and the
    // table are near; the fence and the shrubs in front of it middle; the
    // sky, the trees behind and the lawn far.
    const int beat = kFps / 2;
    const bool ok = frames.hold(kFps * 2 / 3) && director.choose(AdvEditDepthView::kCmdForeground) &&
                    director.stroke({{118, 95}, {122, 135}, {121, 200}}, beat) &&
                    director.stroke({{40, 213}, {160, 217}, {285, 211}}, kFps) &&
                    director.choose(AdvEditDepthView::kCmdMiddleDistance) &&
                    director.stroke({{205, 150}, {236, 146}, {266, 152}}, beat) &&
                    director.stroke({{190, 131}, {310, 132}}, beat) &&
                    director.stroke({{6, 131}, {44, 131}}, beat) && director.stroke({{28, 152}, {58, 151}}, kFps) &&
                    director.choose(AdvEditDepthView::kCmdBackground) &&
                    director.stroke({{20, 12}, {160, 8}, {300, 14}}, beat) &&
                    director.stroke({{10, 52}, {80, 62}, {190, 62}, {310, 52}}, beat) &&
                    director.stroke({{4, 76}, {44, 80}}, beat) && director.stroke({{186, 82}, {310, 80}}, beat) &&
                    director.stroke({{170, 175}, {300, 176}}, kFps * 2);
    if (!ok) {
        std::fprintf(stderr, "make-help-video: the smart selection did not take a step\n");
        return 1;
    }
    std::printf("%.1f seconds\n", frames.seconds());
    return 0;
}
