// nimbalight: the photo editor. Opens its 320 x 480-point window on the home
// screen at the size the user last left it at, or as large as the screen's
// work area allows (640 x 960 at most on an ordinary screen).
//
//   nimbalight                      the home screen
//   nimbalight --open PHOTO         PHOTO loaded as if picked from the album
//   nimbalight PHOTO                the same (the desktop entry's "Exec=nimbalight %f")
//   nimbalight --open-pair L R      the stereo pair L, R as the two-shot camera delivers it
#include "app/MainView.h"
#include "app/MainViewController.h"
#include "app/TitleView.h"
#include "editing/AdvEditDepthView.h"
#include "editing/FreeEditDepthView.h"
#include "platform/ResourceLookup.h"
#include "platform/ScaledWindow.h"
#include "platform/Screen.h"
#include "platform/UserDefaults.h"
#include "platform/WebEngineSetup.h"
#include "share/Preferences.h"
#include "share/SettingController.h"
#include "stereo/CalibView.h"
#include "stereo/TwoShotCamera.h"
#include "ui/EffectView.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

const char kUsage[] = "Usage: nimbalight [PHOTO | --open PHOTO | --open-pair LEFT RIGHT]\n"
                      "  --open PHOTO           start with PHOTO loaded, as if picked from the album\n"
                      "  --open-pair LEFT RIGHT start with a stereo pair, as the two-shot camera delivers it\n"
                      "  --help                 this text\n"
                      "The window fits the screen and can be resized; it opens at the size it was left at.\n"
                      "QT_SCALE_FACTOR=S in the environment sets the scale it opens at instead (screen\n"
                      "pixels per point, 2 gives 640 x 960).\n";

struct Arguments {
    QString photo;
    QString left, right;
};

// Returns 0 to go on, else the exit status (2 usage error, 0 help printed).
int parseArguments(const QStringList& args, Arguments& out, bool& stop)
{
    stop = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            stop = true;
            return 0;
        }
        if (a == QLatin1String("--open") && i + 1 < args.size() && out.left.isEmpty() && out.photo.isEmpty()) {
            out.photo = args[++i];
        } else if (a == QLatin1String("--open-pair") && i + 2 < args.size() && out.photo.isEmpty() &&
                   out.left.isEmpty()) {
            out.left = args[++i];
            out.right = args[++i];
        } else if (!a.startsWith(QLatin1Char('-')) && out.photo.isEmpty() && out.left.isEmpty()) {
            // A file opened from the desktop arrives alone, without "--open".
            out.photo = a;
        } else {
            std::fprintf(stderr, "nimbalight: unexpected argument '%s'\n%s", qPrintable(a), kUsage);
            stop = true;
            return 2;
        }
    }
    return 0;
}

// The user defaults key of the window's size (its width and height in the
// screen's pixels, 2:3) the user last dragged it to.
constexpr char kWindowSizeKey[] = "WindowSize";

// The scale the window opens at: the size the user left it at when that
// still fits the primary screen's work area, else the largest that fits (see
// platform::restoredWindowScale). A scale the user chose through
// QT_SCALE_FACTOR wins: the window opens at it (scale 1), and sizes dragged
// from there are not remembered, being in other pixels.
double startScale(const QScreen* screen)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR") || !screen)
        return 1.0;
    const QSize remembered = platform::UserDefaults::objectForKey(QString::fromLatin1(kWindowSizeKey)).toSize();
    return platform::restoredWindowScale(remembered, screen->availableGeometry().size(), screen->devicePixelRatio());
}

void registerScreens()
{
    MainView::registerWorkView(ViewId::Home,
                               [](const QRect& f, MainView* p) -> WorkView* { return new TitleView(f, p); });
    MainView::registerWorkView(ViewId::PairAlignment,
                               [](const QRect& f, MainView* p) -> WorkView* { return new CalibView(f, p); });
    MainView::registerWorkView(ViewId::ManualPainting,
                               [](const QRect& f, MainView* p) -> WorkView* { return new FreeEditDepthView(f, p); });
    MainView::registerWorkView(ViewId::SmartSelection,
                               [](const QRect& f, MainView* p) -> WorkView* { return new AdvEditDepthView(f, p); });
    MainView::registerWorkView(ViewId::Effect,
                               [](const QRect& f, MainView* p) -> WorkView* { return new EffectView(f, p); });
    TitleView::setSettingsScreenFactory(&SettingController::createModalScreen);
    EffectView::setSettingsScreenFactory(&SettingController::createModalScreen);
}

// The home screen's two-shot camera: the camera and its delegate, alive
// while the home screen holds the handle.
class TwoShotSession : public TwoShotCameraDelegate {
public:
    explicit TwoShotSession(TitleView::TwoShotFinished finished) : m_finished(std::move(finished))
    {
        m_camera.setDelegate(this);
    }
    void cameraDidFinishWithLeftImage(const platform::Image& left, const platform::Image& right) override
    {
        if (m_finished)
            m_finished(left, right);
    }
    TwoShotCamera& camera() { return m_camera; }

private:
    TitleView::TwoShotFinished m_finished;
    TwoShotCamera m_camera;
};

} // namespace

int main(int argc, char** argv)
{
    // The service login pages are web pages; the engine's settings must be
    // in place before the application object exists.
    platform::prepareWebEngine();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nimbalight"));
    QApplication::setOrganizationName(QStringLiteral("Nimbalight"));

    Arguments args;
    bool stop = false;
    const int status = parseArguments(QApplication::arguments(), args, stop);
    if (stop)
        return status;

    // Launch: the window's scale, the resolution flag (the double-size
    // images whenever a point is, or may be dragged to, more than one
    // pixel), the preference defaults, the root view controller with its
    // window.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double scale = startScale(screen);
    const double largest =
        screen ? platform::largestWindowScale(screen->availableGeometry().size(), platform::mainScreenScale()) : scale;
    platform::setHighResolutionScreen(platform::mainScreenScale() * std::max(scale, largest) > 1.0);
    prefs::registerPreferenceDefaults();
    registerScreens();
    TitleView::setTwoShotCameraStarter([](MainViewController* controller, TitleView::TwoShotFinished finished) {
        auto session = std::make_shared<TwoShotSession>(std::move(finished));
        session->camera().invokeCamera(controller);
        return std::shared_ptr<void>(session);
    });

    MainViewController controller;
    if (!qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) {
        controller.scaledWindow()->setScale(scale);
        controller.scaledWindow()->setScaleChangedHandler([](double dragged) {
            platform::UserDefaults::setObject(QString::fromLatin1(kWindowSizeKey),
                                              platform::windowSizeAtScale(dragged));
        });
    }
    controller.window()->show();

    if (!args.photo.isEmpty() || !args.left.isEmpty()) {
        QTimer::singleShot(0, &app, [&controller, &args] {
            auto* home = dynamic_cast<TitleView*>(controller.view()->currentWorkView());
            if (!home)
                return;
            if (!args.photo.isEmpty())
                home->openPhoto(args.photo);
            else
                home->openPair(args.left, args.right);
        });
    }
    return app.exec();
}
