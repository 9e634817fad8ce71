/*
 * Tests the home screen (TitleView) inside a whole MainViewController. Each test gets a fresh
 * controller whose Home slot builds a real TitleView, while the four other slots build counting
 * TestWorkView screens, so a load can land on an editor without running its code. Tests drive the
 * screen through its public hooks (openPhoto, openPair, the picker's dialog, drops, commands) or
 * through synthetic window-system events. They then wait for AsyncTask's running count to reach
 * zero and check the current screen, the shared AppData document, visible alerts, preferences and
 * org.jpg in the temporary documents folder. SetUp and TearDown set and reset the global folders,
 * defaults file, camera override and file chooser around each test.
 */
#include "app/TitleView.h"

#include "app/AppData.h"
#include "app/AsyncTask.h"
#include "app/MainViewController.h"
#include "app/ImageHelpers.h"
#include "platform/AlertView.h"
#include "platform/CameraDevice.h"
#include "platform/DocumentsFolder.h"
#include "platform/ImageButton.h"
#include "platform/PhotoAlbum.h"
#include "platform/ScaledWindow.h"
#include "platform/StringTable.h"
#include "platform/UserDefaults.h"
#include "platform/ViewTag.h"
#include "share/Preferences.h"
#include "tests/app/TestWorkViews.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/PortraitFixtures.h"
#include "tests/support/Screenshot.h"
#include "ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsEffect>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

namespace {

using testsupport::encodeImage;
using testsupport::withExifOrientation;

// Upper bound for waiting on a load task; the QTRY macros keep running the event loop and
// re-checking until the condition holds or this many milliseconds pass.
constexpr int kTimeoutMs = 10000;

// A solid, opaque picture of a known size; the tests encode it as JPEG or PNG to make photo files
// whose decoded size and colour they can predict.
QImage picture(int w, int h, QRgb colour = qRgb(90, 120, 150))
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Objects released with deleteLater are only deleted when the event loop handles DeferredDelete
// events, so QPointer and weak_ptr checks need this first. processEvents then runs whatever those
// deletions posted.
void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// The mean difference of two pictures of one size, per channel (0 to 255).
double meanDifference(const QImage& a, const QImage& b)
{
    // Both pictures go to one format so pixel() values compare channel by channel. The loops take
    // their bounds from a, so b must be at least as large as a.
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    // Sum over three channels per pixel, divided by 3 × pixel count: if every pixel differs by 30
    // in red alone, each adds 30 and the mean is 30 / 3 = 10.
    return sum / (3.0 * x.width() * x.height());
}

// What the window system sends when the user drags the window's frame: its
// new size in the screen's pixels.
void dragWindowTo(QWindow* window, const QSize& pixels)
{
    // Synchronous delivery means the window has handled the new geometry when this returns, so the
    // caller can check scale and size at once. The platform window keeps its top-left; only its
    // size in device pixels changes.
    QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(
        window, QRect(window->handle()->geometry().topLeft(), pixels));
}

// A click as the window system sends it, at a position in the window's pixels.
void clickAtPixel(QWindow* window, const QPointF& pixel)
{
    // The global position is the window-local pixel plus the platform window's top-left. The loop
    // sends a press with the left button held, then a release with none held, both naming the left
    // button as the one that changed.
    const QPointF global = pixel + window->handle()->geometry().topLeft();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::SynchronousDelivery>(
            window, pixel, global, held, Qt::LeftButton, type);
    }
}

// False if the file cannot be opened or fewer bytes than asked were written. WriteOnly truncates
// an existing file, so an empty array leaves an empty file, which the empty.jpg case relies on.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// Fixture with three temporary folders, for the documents folder, the photo album and the test's
// own photo files and defaults, plus the controller under test.
class TitleViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT in SetUp stops the test before its body, so no test runs without its
        // three folders.
        ASSERT_TRUE(m_documents.isValid() && m_album.isValid() && m_files.isValid());
        platform::setDocumentsFolder(m_documents.path());
        // A first launch, with preferences of its own.
        platform::UserDefaults::setStoragePath(m_files.filePath(QStringLiteral("defaults.ini")));
        // Preference defaults are registered after the defaults file has been pointed at this
        // test's own folder.
        prefs::registerPreferenceDefaults();
        // The album folder preference points at this test's temporary album folder.
        platform::UserDefaults::setObject(QString::fromLatin1(platform::kPhotoAlbumFolderKey), m_album.path());
        // Every test starts without a camera; the camera tests turn it on themselves with
        // setCameraAvailableOverride(true).
        platform::setCameraAvailableOverride(false);
        // Clears any file chooser a previous test installed, so dialogs run as the picker builds
        // them unless a test sets its own chooser.
        platform::PhotoPicker::setFileChooser(nullptr);
        // Registered before the controller is made, since the tests find a TitleView as the
        // current work view straight after SetUp.
        MainView::registerWorkView(ViewId::Home,
                                   [](const QRect& f, MainView* p) -> WorkView* { return new TitleView(f, p); });
        // The four editor slots get counting test screens, so a finished load can switch to them
        // and the test reads the switch through currentViewId.
        registerTestWorkViews({ViewId::PairAlignment, ViewId::ManualPainting, ViewId::SmartSelection, ViewId::Effect});
        m_controller = std::make_unique<MainViewController>();
        m_controller->window()->show();
    }
    void TearDown() override
    {
        // Alerts are dismissed while the controller and its screens still exist, so their handlers
        // run against live objects.
        for (platform::AlertView* alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0);
        // The controller and its screens are destroyed before the globals below are reset, while
        // the folders and defaults they may use are still set.
        m_controller.reset();
        platform::PhotoPicker::setFileChooser(nullptr);
        // nullopt removes the override, leaving camera detection to the platform again.
        platform::setCameraAvailableOverride(std::nullopt);
        platform::UserDefaults::setStoragePath(QString());
        platform::setDocumentsFolder(QString());
    }

    MainView* root() const { return m_controller->view(); }
    // dynamic_cast yields null once the current screen is not a TitleView, such as after a load
    // switched to an editor, which is why the tests check it before use.
    TitleView* home() const { return dynamic_cast<TitleView*>(root()->currentWorkView()); }
    // A photo that loads completely leaves org.jpg in the documents folder; the failure tests use
    // its absence to show nothing was written.
    bool orgJpgExists() const { return QFile::exists(m_documents.filePath(QStringLiteral("org.jpg"))); }

    // EXPECT rather than ASSERT: a failed write is reported but the path is still returned, and
    // the test goes on.
    QString writePhoto(const QString& name, const QByteArray& bytes)
    {
        const QString path = m_files.filePath(name);
        EXPECT_TRUE(writeFile(path, bytes));
        return path;
    }

    // The user picks path in the album picker's file dialog.
    void pickFromAlbum(const QString& path)
    {
        // A fatal ASSERT here returns only from this helper, not from the calling test; the
        // caller's next checks then fail in its place.
        TitleView* view = home();
        ASSERT_NE(view, nullptr);
        view->onSelectFromAlbum();
        ASSERT_NE(view->picker(), nullptr);
        // The album picker is presented as the controller's modal view while its dialog is open.
        EXPECT_EQ(m_controller->modalViewController(), view->picker());
        QFileDialog* dialog = view->picker()->fileDialog();
        ASSERT_NE(dialog, nullptr);
        // The file is selected, then accept is invoked at once through DirectConnection, so the
        // picker's choice handling runs before this returns.
        dialog->selectFile(path);
        // The Open button.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
    }

    // Drops urls on the home screen as a file manager would; whether the
    // screen took the drop.
    bool drop(const QList<QUrl>& urls)
    {
        // The mime data lives on the stack and outlives both events, which only borrow it.
        QMimeData data;
        data.setUrls(urls);
        // The centre of the 320 × 480 point screen.
        const QPointF at(160, 240);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(home(), &enter);
        // A screen that refuses the enter event never gets the drop, as with a real drag.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(home(), &dropped);
        return dropped.isAccepted();
    }

    void backToHome()
    {
        // Animated switch, then finishTransition ends the slide at once so the home screen is
        // current for the next step.
        root()->selectWorkView(ViewId::Home, true);
        root()->finishTransition();
    }

    // Waits until the load task has ended (with a switch, an alert or a box).
    void waitForLoad() { QTRY_VERIFY_WITH_TIMEOUT(AsyncTask::runningTaskCount() == 0, kTimeoutMs); }

    QString alertMessage() const
    {
        const auto alerts = platform::AlertView::visibleAlerts();
        // Empty when no alert shows; tests append it to failure messages to show why a load did
        // not switch screens.
        return alerts.isEmpty() ? QString() : alerts.last()->message();
    }

    // QTemporaryDir removes each folder and its files when the fixture is destroyed.
    QTemporaryDir m_documents;
    QTemporaryDir m_album;
    QTemporaryDir m_files;
    // Reset in TearDown; as the last member it would otherwise be destroyed first, before the
    // folders it uses.
    std::unique_ptr<MainViewController> m_controller;
};

// Checks each corner button's place on the 320 × 480 point screen and the start of its fade-in.
TEST_F(TitleViewTest, ShowsItsButtonsAtTheirCentresFadingIn)
{
    TitleView* view = home();
    ASSERT_NE(view, nullptr);
    struct Expected {
        int tag;
        QPoint centre;
    } buttons[] = {{TitleView::kCmdTakePhoto, {62, 396}},
                   {TitleView::kCmdSelectFromAlbum, {164, 396}},
                   {TitleView::kCmdTakeTwoPhotos, {262, 396}},
                   {TitleView::kCmdSettings, {320 - 25, 25}}};
    for (const Expected& b : buttons) {
        auto* button = dynamic_cast<platform::ImageButton*>(platform::viewWithTag(view, b.tag));
        ASSERT_NE(button, nullptr) << b.tag;
        EXPECT_FALSE(button->size().isEmpty()) << b.tag;
        // A Manhattan distance of up to 2 points allows for rounding of the button's size.
        EXPECT_LE((button->geometry().center() - b.centre).manhattanLength(), 2) << b.tag;
        // It starts transparent and fades in.
        auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
        ASSERT_NE(effect, nullptr) << b.tag;
        // Checked straight after the screen was built, so the opacity must still be low.
        EXPECT_LT(effect->opacity(), 0.5) << b.tag;
    }
    auto* settings = platform::viewWithTag(view, TitleView::kCmdSettings);
    // The opacity effect is removed when the fade ends, so a null effect means fully shown.
    QTRY_VERIFY_WITH_TIMEOUT(settings->graphicsEffect() == nullptr, 2000);
    auto* maker = platform::viewWithTag(view, TitleView::kCmdMakerInfo);
    ASSERT_NE(maker, nullptr);
    // It takes the size of its image, so a missing image shows as an empty frame.
    EXPECT_FALSE(maker->geometry().isEmpty());
    // QRect::bottom() is top + height − 1, so bottom + 1 == 480 puts the label flush with the
    // screen's lower edge.
    EXPECT_EQ(maker->geometry().bottom() + 1, 480);
    // Horizontally centred on x = 160 within one point.
    EXPECT_LE(std::abs(maker->geometry().center().x() - 160), 1);
    testsupport::saveScreenshot(m_controller->window(), QStringLiteral("home_screen"));
}

// The user drags the window's corner: the whole screen is drawn at the new
// scale (in what the window shows, not in a fresh grab of its views), still
// in 320 x 480 points and 2:3, a click lands on what is under the pointer at
// that scale, and the scale is handed on to be remembered.
// (The test screen is 800 x 800 pixels at the run's QT_SCALE_FACTOR of 2:
// scale 0.75 is the largest that fits it.)
TEST_F(TitleViewTest, DraggingTheWindowLargerScalesTheScreenAndItsTouches)
{
    // The screen's scale is set on a window that outlives this test, so it must be put back.
    platform::ScaledWindow* window = m_controller->scaledWindow();
    struct ScaleBack {
        platform::ScaledWindow* window;
        // Runs on any exit from the test, including a failed ASSERT.
        ~ScaleBack() { window->setScale(1.0); } // the screen's scale outlives the window
    } scaleBack{window};
    std::vector<double> remembered;
    // Records every scale the window reports, to check it reports exactly one per drag.
    window->setScaleChangedHandler([&](double scale) { remembered.push_back(scale); });
    const double unit = window->devicePixelRatioF(); // screen pixels per point at scale 1
    // At 0.5 the 320 × 480 point screen is drawn in 160 × 240 points, times unit in device pixels.
    window->setScale(0.5);
    QTest::qWait(450); // the buttons have faded in
    const QImage before = testsupport::saveWindowScreenshot(window, QStringLiteral("home_window_scale_0.5"));
    ASSERT_EQ(before.size(), QSize(160, 240) * unit);

    // Mostly to the right: the width decides.
    dragWindowTo(window->windowHandle(), QSize(240, 350) * unit);
    // Exactly one handler call, with the new scale.
    EXPECT_EQ(remembered, std::vector<double>{0.75});
    EXPECT_DOUBLE_EQ(window->scale(), 0.75);
    // The logical size in points stays 320 × 480 at every scale.
    EXPECT_EQ(window->size(), QSize(320, 480));
    EXPECT_EQ(window->windowHandle()->handle()->geometry().size(), QSize(240, 360) * unit);
    QCoreApplication::processEvents(); // the window system's answer to the new size changes nothing
    EXPECT_DOUBLE_EQ(window->scale(), 0.75);
    const QImage after = testsupport::saveWindowScreenshot(window, QStringLiteral("home_window_scale_0.75"));
    ASSERT_EQ(after.size(), QSize(240, 360) * unit);
    // The same screen, larger: shrunk back it matches the smaller one, and
    // not its top-left two thirds.
    EXPECT_LT(meanDifference(after.scaled(before.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation), before),
              4.0);
    EXPECT_GT(meanDifference(after.copy(QRect(QPoint(0, 0), before.size())), before), 12.0);

    // Where the camera button was drawn before there is background now;
    // where it is drawn now, it answers (no camera here: an alert).
    QWidget* camera = platform::viewWithTag(home(), TitleView::kCmdTakePhoto);
    ASSERT_NE(camera, nullptr);
    // The button's centre in window points at scale 1, turned into device pixels below for each
    // scale.
    const QPointF centre = camera->mapTo(window, camera->rect().center());
    // Where the button was drawn at scale 0.5: a centre at (62, 396) points lands at (31, 198) ×
    // unit. Nothing is there now, so no alert may appear.
    clickAtPixel(window->windowHandle(), centre * 0.5 * unit);
    QTest::qWait(50);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
    // At scale 0.75 the same centre lands at (46.5, 297) × unit, on the button as drawn now;
    // without a camera its click shows an alert.
    clickAtPixel(window->windowHandle(), centre * 0.75 * unit);
    ASSERT_TRUE(QTest::qWaitFor([] { return !platform::AlertView::visibleAlerts().isEmpty(); }, 2000));
    EXPECT_EQ(alertMessage(), platform::localizedString(QStringLiteral("NO_CAMERA_DEVICE")));
    testsupport::saveWindowScreenshot(window, QStringLiteral("home_window_scale_0.75_alert"));
}

// The slide home is drawn from a picture of the home screen taken as it
// starts: the buttons fade in after it, not behind it (else they pop in when
// the slide ends).
TEST_F(TitleViewTest, ReturningHomeTheButtonsFadeInAfterTheSlide)
{
    // Leave home without a slide, then return with one, so the new home screen is built while a
    // slide runs.
    root()->selectWorkView(ViewId::Effect, false);
    root()->finishTransition();
    root()->selectWorkView(ViewId::Home, true);
    ASSERT_TRUE(root()->isTransitionRunning());
    TitleView* view = home();
    ASSERT_NE(view, nullptr);
    QWidget* settings = platform::viewWithTag(view, TitleView::kCmdSettings);
    ASSERT_NE(settings, nullptr);
    // Sampled while the slide runs: the buttons stay as the slide shows them.
    double mostOpaque = 0;
    QElapsedTimer clock;
    clock.start();
    // Polls every 10 ms and gives up after 2 seconds so a stuck slide cannot hang the test.
    while (root()->isTransitionRunning() && clock.elapsed() < 2000) {
        auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(settings->graphicsEffect());
        mostOpaque = std::max(mostOpaque, effect ? effect->opacity() : 1.0);
        QTest::qWait(10);
    }
    EXPECT_FALSE(root()->isTransitionRunning());
    // Zero throughout means the fade had not started before the slide ended.
    EXPECT_EQ(mostOpaque, 0.0) << "the fade ran behind the slide";
    // Then they fade in.
    QTRY_VERIFY_WITH_TIMEOUT(settings->graphicsEffect() == nullptr, 2000);
}

// The home screen replaced while its photo still loads (only a program can
// do this: the display covers the screen): the screen goes at once and the
// photo never reaches the document.
TEST_F(TitleViewTest, LeavingWhileAPhotoLoadsIsSafe)
{
    // A 3000 × 2000 JPEG, so the load task is still running when the screen is replaced, as the
    // next checks confirm.
    const QString path = writePhoto(QStringLiteral("p.jpg"), encodeImage(picture(3000, 2000), "jpeg"));
    // QPointer turns null when the screen is deleted, which is how the test sees it go.
    QPointer<TitleView> view = home();
    ASSERT_FALSE(view.isNull());
    view->openPhoto(path);
    ASSERT_EQ(AsyncTask::runningTaskCount(), 1);
    root()->selectWorkView(ViewId::ManualPainting, false);
    root()->finishTransition();
    // The old home screen is released with deleteLater; flushing deletes it here.
    flushDeferredDeletes();
    EXPECT_TRUE(view.isNull());
    // The task must have ended by the time the screen is deleted, rather than still running
    // afterwards.
    EXPECT_EQ(AsyncTask::runningTaskCount(), 0) << "the screen waited for its task";
    // Time for any late completion to arrive; none may switch screens, fill the document or raise
    // an alert.
    QTest::qWait(50);
    EXPECT_EQ(root()->currentViewId(), ViewId::ManualPainting) << "no completion switched screens";
    EXPECT_EQ(root()->getAppData()->m_width, 0);
    EXPECT_FALSE(root()->getAppData()->m_pDepthMap);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
}

// Each case loads an album photo and checks the original, working and depth sizes. EXIF
// orientations 6 and 8 turn the picture a quarter turn, swapping width and height, while 3 turns
// it half a turn and keeps them. The working size fits the upright picture within 400 on its
// longer side, truncating: 1000 × 334 gives 400 × 133 because 334 × 400 / 1000 = 133.6.
TEST_F(TitleViewTest, AnAlbumPhotoLoadsUprightAtItsWorkingSizes)
{
    // "Free" sends a loaded photo straight to ManualPainting without the edit-mode choice.
    prefs::setString(prefs::kInitialEditMode, QStringLiteral("Free"));
    struct Case {
        const char* name;
        int w, h, orientation;
        QSize org, working;
        QSize depth;
    } cases[] = {
        {"landscape", 1600, 1200, 1, {1600, 1200}, {400, 300}, {800, 600}},
        {"portrait by EXIF", 1600, 1200, 6, {1200, 1600}, {300, 400}, {600, 800}},
        {"portrait", 1200, 1600, 1, {1200, 1600}, {300, 400}, {600, 800}},
        {"square turned", 900, 900, 8, {900, 900}, {400, 400}, {800, 800}},
        {"uneven", 1000, 334, 1, {1000, 334}, {400, 133}, {800, 267}},
        {"uneven turned", 1000, 334, 8, {334, 1000}, {133, 400}, {266, 796}},
        {"upside down", 1600, 1200, 3, {1600, 1200}, {400, 300}, {800, 600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh home screen, since the last one switched to an editor.
        root()->selectWorkView(ViewId::Home, true);
        root()->finishTransition();
        const QString path = writePhoto(QStringLiteral("%1.jpg").arg(c.name),
                                        withExifOrientation(encodeImage(picture(c.w, c.h), "jpeg"), c.orientation));
        AppData* doc = root()->getAppData();
        pickFromAlbum(path);
        waitForLoad();
        ASSERT_EQ(root()->currentViewId(), ViewId::ManualPainting) << alertMessage().toStdString();
        // The load fills the existing document rather than replacing it.
        ASSERT_EQ(root()->getAppData(), doc);
        EXPECT_EQ(QSize(doc->m_orgWidth, doc->m_orgHeight), c.org);
        EXPECT_EQ(QSize(doc->m_width, doc->m_height), c.working);
        EXPECT_EQ(doc->m_image.size(), c.working);
        ASSERT_NE(doc->m_pDepthMap, nullptr);
        EXPECT_EQ(QSize(doc->m_pDepthMap->cols, doc->m_pDepthMap->rows), c.depth);
        // An album photo keeps a reference to its file.
        EXPECT_EQ(doc->m_assetURL, QUrl::fromLocalFile(path));
        // org.jpg is written upright at the original size, whatever orientation the file's EXIF
        // said.
        const platform::Image stored = loadFromDocuments(QStringLiteral("org.jpg"));
        EXPECT_EQ(stored.size(), c.org);
        EXPECT_TRUE(stored.isUpright());
    }
    EXPECT_TRUE(platform::savedPhotos().isEmpty()) << "an album photo is never written back";
}

// Each remembered edit mode must open its own editor after a load, with no choice shown.
TEST_F(TitleViewTest, TheEditModePreferencePicksTheEditor)
{
    const QString path = writePhoto(QStringLiteral("p.jpg"), encodeImage(picture(800, 600), "jpeg"));
    for (const auto& [mode, viewId] :
         {std::pair{"Free", ViewId::ManualPainting}, std::pair{"Watershed", ViewId::SmartSelection}}) {
        SCOPED_TRACE(mode);
        root()->selectWorkView(ViewId::Home, true);
        root()->finishTransition();
        prefs::setString(prefs::kInitialEditMode, QString::fromLatin1(mode));
        home()->openPhoto(path);
        waitForLoad();
        EXPECT_EQ(root()->currentViewId(), viewId);
        // The switch counts as a forward move, not a return by the back button.
        EXPECT_FALSE(root()->isViewChangedByBackButton());
    }
}

// With no remembered mode, the load stays on the home screen and shows a MessageBox of options.
// Option 1 is preselected, option 3 is absent for a photo without depth, and closing continues
// with the selected option.
TEST_F(TitleViewTest, WithoutAPreferenceTheChoiceOpensWithOption1AndContinueOpensSmartSelection)
{
    const QString path = writePhoto(QStringLiteral("p.jpg"), encodeImage(picture(800, 600), "jpeg"));
    TitleView* view = home();
    view->openPhoto(path);
    waitForLoad();
    EXPECT_EQ(root()->currentViewId(), ViewId::Home);
    MessageBox* box = view->editModeChoice();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->selectedButton(), 1);
    ASSERT_NE(box->buttonWithTag(2), nullptr);
    EXPECT_EQ(box->buttonWithTag(3), nullptr) << "no photo's depth to offer";
    ASSERT_NE(box->buttonWithTag(MessageBox::kCloseButtonTag), nullptr);
    QTest::qWait(400); // the box has dropped in
    testsupport::saveScreenshot(m_controller->window(), QStringLiteral("home_edit_mode_choice"));
    QTest::mouseClick(box->buttonWithTag(MessageBox::kCloseButtonTag), Qt::LeftButton);
    EXPECT_EQ(root()->currentViewId(), ViewId::SmartSelection);
    // The default "None" stays, since the do-not-show-again box was not ticked.
    EXPECT_EQ(prefs::stringForKey(prefs::kInitialEditMode), QStringLiteral("None")) << "nothing remembered";
}

// Picking option 2 and ticking the do-not-show-again box both opens ManualPainting and stores
// "Free", so later loads skip the box.
TEST_F(TitleViewTest, Option2WithTheCheckBoxOpensPaintingAndRemembersFree)
{
    const QString path = writePhoto(QStringLiteral("p.jpg"), encodeImage(picture(800, 600), "jpeg"));
    home()->openPhoto(path);
    waitForLoad();
    MessageBox* box = home()->editModeChoice();
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box->buttonWithTag(2), Qt::LeftButton);
    ASSERT_NE(box->doNotShowAgainButton(), nullptr);
    QTest::mouseClick(box->doNotShowAgainButton(), Qt::LeftButton);
    EXPECT_TRUE(box->isDoNotShowAgainChecked());
    QTest::mouseClick(box->buttonWithTag(MessageBox::kCloseButtonTag), Qt::LeftButton);
    EXPECT_EQ(root()->currentViewId(), ViewId::ManualPainting);
    EXPECT_EQ(prefs::stringForKey(prefs::kInitialEditMode), QStringLiteral("Free"));

    // The next photo skips the choice.
    root()->selectWorkView(ViewId::Home, true);
    root()->finishTransition();
    home()->openPhoto(path);
    waitForLoad();
    EXPECT_EQ(root()->currentViewId(), ViewId::ManualPainting);
}

// With auto-save on, a camera photo is written to the album exactly once and the document keeps no
// file reference; an album photo loaded later is not written again.
TEST_F(TitleViewTest, WithAutoSaveACameraPhotoGoesToTheAlbumOnceAndHasNoReference)
{
    prefs::setBool(prefs::kAutoSaveInCamera, true);
    prefs::setString(prefs::kInitialEditMode, QStringLiteral("Watershed"));
    platform::setCameraAvailableOverride(true);
    TitleView* view = home();
    view->onTakePhoto();
    EXPECT_EQ(view->state(), TitleView::State::CameraPickerOpen);
    ASSERT_NE(view->picker(), nullptr);
    EXPECT_EQ(view->picker()->sourceType(), platform::PhotoPicker::SourceType::Camera);
    // Handing the picker a captured picture moves the screen to CameraPhotoChosen before the load
    // task runs.
    view->picker()->deliverCapturedImage(picture(1600, 1200));
    EXPECT_EQ(view->state(), TitleView::State::CameraPhotoChosen);
    waitForLoad();
    EXPECT_EQ(root()->currentViewId(), ViewId::SmartSelection);
    EXPECT_EQ(platform::savedPhotos().size(), 1);
    EXPECT_TRUE(root()->getAppData()->m_assetURL.isEmpty());
    // 1600 wide, fitted within 400 on its longer side.
    EXPECT_EQ(root()->getAppData()->m_width, 400);

    // An album photo, with the same preference, is not written.
    root()->selectWorkView(ViewId::Home, true);
    root()->finishTransition();
    home()->openPhoto(writePhoto(QStringLiteral("a.jpg"), encodeImage(picture(800, 600), "jpeg")));
    waitForLoad();
    EXPECT_EQ(root()->currentViewId(), ViewId::SmartSelection);
    EXPECT_EQ(platform::savedPhotos().size(), 1);
}

TEST_F(TitleViewTest, WithoutAutoSaveNothingGoesToTheAlbum)
{
    prefs::setString(prefs::kInitialEditMode, QStringLiteral("Free"));
    platform::setCameraAvailableOverride(true);
    home()->onTakePhoto();
    home()->picker()->deliverCapturedImage(picture(800, 600));
    waitForLoad();
    EXPECT_EQ(root()->currentViewId(), ViewId::ManualPainting);
    EXPECT_TRUE(platform::savedPhotos().isEmpty());
}

// Red left shot at 1600 × 1200 with a smaller 600 × 450 right shot. Both thumbnails come out 250
// wide: 1200 × 250 / 1600 = 187.5 and 450 × 250 / 600 = 187.5, truncated to 187.
TEST_F(TitleViewTest, AStereoPairOpensPairAlignmentAndAutoSavesTheLeftShotOnly)
{
    prefs::setBool(prefs::kAutoSaveInCamera, true);
    QImage left = picture(1600, 1200);
    left.fill(qRgb(200, 10, 10));
    home()->cameraDidFinishWithLeftImage(platform::Image(left), platform::Image(picture(600, 450)));
    EXPECT_EQ(home()->state(), TitleView::State::PairDelivered);
    waitForLoad();
    EXPECT_EQ(root()->currentViewId(), ViewId::PairAlignment);
    const AppData* doc = root()->getAppData();
    EXPECT_EQ(doc->m_leftThumb.size(), QSize(250, 187));
    EXPECT_EQ(doc->m_rightThumb.size(), QSize(250, 187));
    EXPECT_TRUE(doc->m_assetURL.isEmpty());
    const QStringList saved = platform::savedPhotos();
    ASSERT_EQ(saved.size(), 1);
    const QImage written(saved.first());
    EXPECT_EQ(written.size(), QSize(1600, 1200));
    // The saved picture is the full-size red left shot, not the right one.
    EXPECT_GT(qRed(written.pixel(10, 10)), 150) << "the left shot";
}

TEST_F(TitleViewTest, WithoutACameraTheCameraButtonOnlyAlerts)
{
    TitleView* view = home();
    // A loop over one tag; each pass clicks, checks the single-button alert, and dismisses it.
    for (int tag : {TitleView::kCmdTakePhoto}) {
        QTest::qWait(450); // the buttons have faded in
        // Clicks only after the fade, while the button is fully shown.
        QTest::mouseClick(platform::viewWithTag(view, tag), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!platform::AlertView::visibleAlerts().isEmpty(), 2000);
        platform::AlertView* alert = platform::AlertView::visibleAlerts().last();
        EXPECT_EQ(alert->message(), platform::localizedString(QStringLiteral("NO_CAMERA_DEVICE")));
        ASSERT_EQ(alert->numberOfButtons(), 1);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), platform::localizedString(QStringLiteral("OK")));
        EXPECT_EQ(view->state(), TitleView::State::Idle);
        EXPECT_EQ(view->picker(), nullptr);
        EXPECT_EQ(m_controller->modalViewController(), nullptr);
        alert->dismissWithClickedButtonIndex(0);
    }
}

// Cancelling the album dialog drops the picker and its modal presentation at once, deletes the
// picker later, and leaves the same home screen with no task.
TEST_F(TitleViewTest, CancellingThePickerKeepsTheHomeScreen)
{
    TitleView* view = home();
    view->onSelectFromAlbum();
    QPointer<platform::PhotoPicker> picker = view->picker();
    ASSERT_FALSE(picker.isNull());
    // The picker slides in; its position reaches the origin when fully shown.
    QTRY_COMPARE_WITH_TIMEOUT(picker->pos(), QPoint(0, 0), 2000);
    testsupport::saveScreenshot(m_controller->window(), QStringLiteral("album_picker"));
    picker->fileDialog()->reject();
    EXPECT_EQ(view->picker(), nullptr);
    EXPECT_EQ(m_controller->modalViewController(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(picker.isNull(), 2000);
    // Cancelling leaves the state at AlbumPickerOpen rather than resetting it.
    EXPECT_EQ(view->state(), TitleView::State::AlbumPickerOpen);
    EXPECT_EQ(root()->currentWorkView(), view);
    EXPECT_EQ(AsyncTask::runningTaskCount(), 0);
}

// Each bad file must raise an alert whose message starts with its key's text, keep the home screen
// and document untouched, write no org.jpg, and return the state to Idle.
TEST_F(TitleViewTest, ABadFileGivesAnAlertAndKeepsTheHomeScreenAndNoOrgJpg)
{
    QByteArray jpeg = encodeImage(picture(640, 480), "jpeg");
    QByteArray huge = jpeg;
    // The frame header (SOF0) claims 20000 x 20000 pixels.
    const int sof = huge.indexOf(QByteArray("\xff\xc0", 2));
    ASSERT_GT(sof, 0);
    // 20000 >> 8 is 78 and 20000 & 0xff is 32; 78 × 256 + 32 = 20000.
    huge[sof + 5] = char(20000 >> 8);
    huge[sof + 6] = char(20000 & 0xff);
    huge[sof + 7] = char(20000 >> 8);
    huge[sof + 8] = char(20000 & 0xff);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* key;
    } cases[] = {
        {"notes.jpg", QByteArray("these are words, not a picture\n"), "PHOTO_NOT_AN_IMAGE"},
        {"truncated.jpg", jpeg.left(jpeg.size() / 2), "PHOTO_DAMAGED"},
        {"huge.jpg", huge, "PHOTO_TOO_LARGE"},
        {"sliver.png", encodeImage(picture(1, 1000), "png"), "PHOTO_TOO_SMALL"},
        {"empty.jpg", QByteArray(), "PHOTO_NOT_AN_IMAGE"},
    };
    prefs::setString(prefs::kInitialEditMode, QStringLiteral("Free"));
    TitleView* view = home();
    AppData* doc = root()->getAppData();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pickFromAlbum(writePhoto(QString::fromLatin1(c.name), c.bytes));
        waitForLoad();
        // The load ends before its alert appears, so the alert is waited for separately.
        QTRY_VERIFY_WITH_TIMEOUT(!platform::AlertView::visibleAlerts().isEmpty(), 2000);
        platform::AlertView* alert = platform::AlertView::visibleAlerts().last();
        EXPECT_TRUE(alert->message().startsWith(platform::localizedString(QString::fromLatin1(c.key))))
            << alert->message().toStdString();
        EXPECT_EQ(alert->title(), platform::localizedString(QStringLiteral("PHOTO_LOAD_FAILED_TITLE")));
        EXPECT_EQ(root()->currentViewId(), ViewId::Home);
        EXPECT_EQ(root()->currentWorkView(), view);
        EXPECT_EQ(root()->getAppData(), doc);
        EXPECT_EQ(doc->m_width, 0);
        EXPECT_EQ(doc->m_pDepthMap, nullptr);
        EXPECT_FALSE(orgJpgExists());
        EXPECT_EQ(view->state(), TitleView::State::Idle);
        // Each alert is dismissed so the next case's alert is the last one shown.
        alert->dismissWithClickedButtonIndex(0);
    }
    // A missing file (gone between the choice and the load) says so.
    view->openPhoto(m_files.filePath(QStringLiteral("gone.jpg")));
    waitForLoad();
    QTRY_VERIFY_WITH_TIMEOUT(!platform::AlertView::visibleAlerts().isEmpty(), 2000);
    EXPECT_TRUE(alertMessage().startsWith(platform::localizedString(QStringLiteral("PHOTO_CANNOT_READ"))));
    EXPECT_FALSE(orgJpgExists());

    // The home screen still takes a good photo afterwards.
    platform::AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(0);
    // A good photo after the failures must still load, showing the failures left no state behind.
    pickFromAlbum(writePhoto(QStringLiteral("good.jpg"), jpeg));
    waitForLoad();
    EXPECT_EQ(root()->currentViewId(), ViewId::ManualPainting);
    EXPECT_TRUE(orgJpgExists());
}

TEST_F(TitleViewTest, AnUnwritableDocumentsFolderGivesAnAlert)
{
    // A documents folder that cannot be written, so the copy of the original fails after decoding
    // succeeds.
    platform::setDocumentsFolder(QStringLiteral("/proc/no-such-place"));
    prefs::setString(prefs::kInitialEditMode, QStringLiteral("Free"));
    home()->openPhoto(writePhoto(QStringLiteral("p.jpg"), encodeImage(picture(800, 600), "jpeg")));
    waitForLoad();
    QTRY_VERIFY_WITH_TIMEOUT(!platform::AlertView::visibleAlerts().isEmpty(), 2000);
    EXPECT_TRUE(alertMessage().startsWith(platform::localizedString(QStringLiteral("PHOTO_SAVE_FAILED"))));
    EXPECT_EQ(root()->currentViewId(), ViewId::Home);
    // The document stays empty when the save fails.
    EXPECT_EQ(root()->getAppData()->m_width, 0);
}

// Two files as a stereo pair: 800 × 600 shots give 250 × 187 thumbnails (600 × 250 / 800 = 187.5,
// truncated). Shots of different shapes are refused with an alert.
TEST_F(TitleViewTest, APairOfFilesOpensPairAlignment)
{
    const QByteArray jpeg = encodeImage(picture(800, 600), "jpeg");
    home()->openPair(writePhoto(QStringLiteral("l.jpg"), jpeg), writePhoto(QStringLiteral("r.jpg"), jpeg));
    waitForLoad();
    EXPECT_EQ(root()->currentViewId(), ViewId::PairAlignment);
    EXPECT_EQ(root()->getAppData()->m_rightThumb.size(), QSize(250, 187));

    // Shots of different frames are refused.
    root()->selectWorkView(ViewId::Home, true);
    root()->finishTransition();
    home()->openPair(writePhoto(QStringLiteral("l2.jpg"), jpeg),
                     writePhoto(QStringLiteral("r2.jpg"), encodeImage(picture(600, 800), "jpeg")));
    waitForLoad();
    QTRY_VERIFY_WITH_TIMEOUT(!platform::AlertView::visibleAlerts().isEmpty(), 2000);
    EXPECT_EQ(root()->currentViewId(), ViewId::Home);
}

TEST_F(TitleViewTest, TheTwoShotCameraDeliversItsPairToTheLoadTask)
{
    // The starter captures the controller it was given and the completion callback, so the test
    // can deliver a pair later as the camera would.
    TitleView::TwoShotFinished deliver;
    MainViewController* presentedFrom = nullptr;
    auto handle = std::make_shared<int>(0);
    std::weak_ptr<int> alive = handle;
    TitleView::setTwoShotCameraStarter([&](MainViewController* controller, TitleView::TwoShotFinished finished) {
        presentedFrom = controller;
        deliver = std::move(finished);
        // std::exchange hands over the only strong reference and leaves the test's handle null, so
        // the weak pointer expires only when TitleView lets go of what the starter returned.
        return std::shared_ptr<void>(std::exchange(handle, nullptr));
    });
    platform::setCameraAvailableOverride(true);
    home()->onTakeTwoPhotos();
    EXPECT_EQ(presentedFrom, m_controller.get());
    ASSERT_TRUE(deliver);
    // Delivering the pair through the callback starts the same load task as the camera path.
    deliver(platform::Image(picture(1600, 1200)), platform::Image(picture(600, 450)));
    waitForLoad();
    EXPECT_EQ(root()->currentViewId(), ViewId::PairAlignment);
    flushDeferredDeletes();
    EXPECT_TRUE(alive.expired()) << "the camera goes with its home screen";
    // The starter is static; clearing it keeps later tests on the normal camera path.
    TitleView::setTwoShotCameraStarter(nullptr);
}

TEST_F(TitleViewTest, SettingsOpenOverTheHomeScreenAndCloseWhenDone)
{
    std::function<void()> done;
    QPointer<QWidget> screen;
    // The factory keeps the completion callback and returns a plain widget the test can watch
    // through a QPointer.
    TitleView::setSettingsScreenFactory([&](std::function<void()> didEnd) {
        done = std::move(didEnd);
        screen = new QWidget;
        return screen.data();
    });
    home()->onCommand(TitleView::kCmdSettings);
    ASSERT_FALSE(screen.isNull());
    EXPECT_EQ(m_controller->modalViewController(), screen);
    // Calling the callback ends the settings screen, removing it as the modal view at once and
    // deleting it later.
    done();
    EXPECT_EQ(m_controller->modalViewController(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(screen.isNull(), 2000);
    EXPECT_EQ(root()->currentViewId(), ViewId::Home);
    // The factory is static and is cleared so later tests use the normal settings screen.
    TitleView::setSettingsScreenFactory(nullptr);
}

// One dropped photo loads like an album photo, keeping its file reference and writing org.jpg. Two
// dropped photos load as a pair whose left and right follow file-name order.
TEST_F(TitleViewTest, ADroppedPhotoOpensAsAnAlbumPhotoAndTwoAsAPairInFileNameOrder)
{
    prefs::setString(prefs::kInitialEditMode, QStringLiteral("Free"));
    const QString photo = writePhoto(QStringLiteral("dropped.jpg"), encodeImage(picture(800, 600), "jpeg"));
    AppData* doc = root()->getAppData();
    EXPECT_TRUE(drop({QUrl::fromLocalFile(photo)}));
    waitForLoad();
    ASSERT_EQ(root()->currentViewId(), ViewId::ManualPainting) << alertMessage().toStdString();
    // 800 wide, fitted within 400 on its longer side.
    EXPECT_EQ(doc->m_width, 400);
    // The reference lets saving copy the photo's own metadata.
    EXPECT_EQ(doc->m_assetURL, QUrl::fromLocalFile(photo));
    EXPECT_TRUE(orgJpgExists());

    // Dropped right shot first: the names decide, not the order of the drop.
    backToHome();
    const QString right =
        writePhoto(QStringLiteral("shot_2.png"), encodeImage(picture(800, 600, qRgb(0, 0, 255)), "png"));
    const QString left =
        writePhoto(QStringLiteral("Shot_1.png"), encodeImage(picture(800, 600, qRgb(255, 0, 0)), "png"));
    // The blue right shot comes first in the drop, but "Shot_1" sorts before "shot_2", so the red
    // one must become the left shot.
    EXPECT_TRUE(drop({QUrl::fromLocalFile(right), QUrl::fromLocalFile(left)}));
    waitForLoad();
    ASSERT_EQ(root()->currentViewId(), ViewId::PairAlignment) << alertMessage().toStdString();
    // Read again, since the test no longer assumes the same document after the pair load.
    doc = root()->getAppData();
    EXPECT_TRUE(doc->m_assetURL.isEmpty()) << "a pair has no album reference";
    ASSERT_FALSE(doc->m_leftThumb.isNull());
    ASSERT_FALSE(doc->m_rightThumb.isNull());
    EXPECT_GT(qRed(doc->m_leftThumb.pixels().pixel(5, 5)), 200);
    EXPECT_GT(qBlue(doc->m_rightThumb.pixels().pixel(5, 5)), 200);
}

// Drops of three files or web links are taken in and then refused with an alert. So is a single
// file that is not a picture. Text is refused already on entering, and so are files while the
// album picker is open.
TEST_F(TitleViewTest, DropsThatAreNotOneOrTwoPhotoFilesAreRefused)
{
    const QByteArray jpeg = encodeImage(picture(800, 600), "jpeg");
    const QUrl a = QUrl::fromLocalFile(writePhoto(QStringLiteral("a.jpg"), jpeg));
    const QUrl b = QUrl::fromLocalFile(writePhoto(QStringLiteral("b.jpg"), jpeg));
    const QUrl c = QUrl::fromLocalFile(writePhoto(QStringLiteral("c.jpg"), jpeg));
    const QUrl notes = QUrl::fromLocalFile(writePhoto(QStringLiteral("notes.jpg"), QByteArray("words, not a picture")));
    struct Case {
        const char* name;
        QList<QUrl> urls;
        const char* key;
    } cases[] = {
        {"three files", {a, b, c}, "DROP_ONE_OR_TWO_PHOTOS"},
        {"a web link", {QUrl(QStringLiteral("https://example.org/p.jpg"))}, "DROP_ONE_OR_TWO_PHOTOS"},
        {"a file and a web link", {a, QUrl(QStringLiteral("https://example.org/p.jpg"))}, "DROP_ONE_OR_TWO_PHOTOS"},
        {"a file that is no photo", {notes}, "PHOTO_NOT_AN_IMAGE"},
    };
    TitleView* view = home();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The screen accepts each of these drops; the refusal comes as an alert afterwards.
        EXPECT_TRUE(drop(k.urls));
        waitForLoad();
        QTRY_VERIFY_WITH_TIMEOUT(!platform::AlertView::visibleAlerts().isEmpty(), 2000);
        EXPECT_TRUE(alertMessage().startsWith(platform::localizedString(QString::fromLatin1(k.key))))
            << alertMessage().toStdString();
        EXPECT_EQ(root()->currentWorkView(), view);
        EXPECT_EQ(view->state(), TitleView::State::Idle);
        EXPECT_EQ(root()->getAppData()->m_width, 0);
        EXPECT_FALSE(orgJpgExists());
        platform::AlertView::visibleAlerts().last()->dismissWithClickedButtonIndex(0);
    }

    // Text is not let in at all.
    QMimeData text;
    text.setText(QStringLiteral("a.jpg"));
    QDragEnterEvent enter(QPoint(160, 240), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    EXPECT_FALSE(enter.isAccepted());

    // Nor are files while the album picker is open.
    view->onSelectFromAlbum();
    ASSERT_NE(view->picker(), nullptr);
    // drop() returns false because the enter event is not accepted while the picker is open, and
    // no load task starts.
    EXPECT_FALSE(drop({a}));
    EXPECT_EQ(AsyncTask::runningTaskCount(), 0);
    // Closes the picker so TearDown finds no open dialog.
    view->picker()->fileDialog()->reject();
}

// Without a camera, the two-shot button offers to choose a pair of files. The stub chooser records
// each dialog's title and start folder and answers from the queue, with an empty string for a
// cancelled dialog.
TEST_F(TitleViewTest, WithoutACameraTheTwoShotButtonTakesThePairFromFiles)
{
    // The names are misleading on purpose: only the order of the two dialogs decides left and
    // right.
    const QString left =
        writePhoto(QStringLiteral("right_name_but_left.png"), encodeImage(picture(800, 600, qRgb(255, 0, 0)), "png"));
    const QString right =
        writePhoto(QStringLiteral("a_right.png"), encodeImage(picture(800, 600, qRgb(0, 0, 255)), "png"));
    QStringList answers;
    struct Asked {
        QString title, folder;
    };
    QList<Asked> asked;
    platform::PhotoPicker::setFileChooser([&](QWidget*, const QString& title, const QString& folder) {
        asked.append({title, folder});
        // An empty queue answers as a cancelled dialog.
        return answers.isEmpty() ? QString() : answers.takeFirst();
    });
    TitleView* view = home();
    auto offer = [&]() -> platform::AlertView* {
        // Each offer waits for the fade-in before clicking, since a newly shown home screen fades
        // its buttons in again.
        QTest::qWait(450); // the buttons have faded in
        QTest::mouseClick(platform::viewWithTag(view, TitleView::kCmdTakeTwoPhotos), Qt::LeftButton);
        if (platform::AlertView::visibleAlerts().isEmpty())
            return nullptr;
        return platform::AlertView::visibleAlerts().last();
    };

    // Cancel: no dialog, nothing changes.
    platform::AlertView* alert = offer();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->message(), platform::localizedString(QStringLiteral("NO_CAMERA_CHOOSE_PAIR_FILES")));
    QTest::qWait(350); // the alert has faded in
    testsupport::saveScreenshot(m_controller->window(), QStringLiteral("pair_from_files_offer"));
    ASSERT_EQ(alert->numberOfButtons(), 2);
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->cancelButtonIndex()),
              platform::localizedString(QStringLiteral("CANCEL")));
    EXPECT_EQ(alert->buttonTitleAtIndex(alert->firstOtherButtonIndex()),
              platform::localizedString(QStringLiteral("CHOOSE_PAIR_FILES")));
    alert->dismissWithClickedButtonIndex(alert->cancelButtonIndex());
    QTest::qWait(50);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(view->state(), TitleView::State::Idle);

    // Choose, then cancel the left dialog: nothing more is asked or loaded.
    alert = offer();
    ASSERT_NE(alert, nullptr);
    alert->dismissWithClickedButtonIndex(alert->firstOtherButtonIndex());
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 1, 2000);
    // A short wait shows that no second dialog follows a cancelled first one.
    QTest::qWait(50);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_EQ(AsyncTask::runningTaskCount(), 0);
    EXPECT_EQ(root()->currentWorkView(), view);

    // Choose left, then right (the dialogs' order, whatever the names say).
    asked.clear();
    answers = {left, right};
    alert = offer();
    ASSERT_NE(alert, nullptr);
    alert->dismissWithClickedButtonIndex(alert->firstOtherButtonIndex());
    QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 2, 2000);
    waitForLoad();
    ASSERT_EQ(root()->currentViewId(), ViewId::PairAlignment) << alertMessage().toStdString();
    EXPECT_EQ(asked.at(0).title, platform::localizedString(QStringLiteral("CHOOSE_LEFT_PHOTO")));
    EXPECT_EQ(asked.at(1).title, platform::localizedString(QStringLiteral("CHOOSE_RIGHT_PHOTO")));
    // The right dialog starts in the folder of the file chosen as left.
    EXPECT_EQ(asked.at(1).folder, m_files.path()) << "the right shot is looked for where the left one was";
    const AppData* doc = root()->getAppData();
    EXPECT_GT(qRed(doc->m_leftThumb.pixels().pixel(5, 5)), 200);
    EXPECT_GT(qBlue(doc->m_rightThumb.pixels().pixel(5, 5)), 200);
}

// The album dialog first opens in the pictures folder, then in the folder of the last chosen
// photo, for the pair dialogs as well. Once that folder is gone it falls back to the pictures
// folder.
TEST_F(TitleViewTest, TheAlbumDialogStartsInPicturesThenInTheLastFolder)
{
    // Home stands in for a pictures folder not made yet.
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // Falls back to the home folder when the pictures location does not exist as a folder.
    if (!QFileInfo(pictures).isDir())
        pictures = QDir::homePath();
    TitleView* view = home();
    // Opens the picker, reads the dialog's starting folder, cancels, and flushes deletes so the
    // next call builds a new picker.
    auto openedIn = [&]() {
        view->onSelectFromAlbum();
        EXPECT_NE(view->picker(), nullptr);
        const QString folder = view->picker() ? view->picker()->fileDialog()->directory().absolutePath() : QString();
        if (view->picker())
            view->picker()->fileDialog()->reject();
        flushDeferredDeletes();
        return folder;
    };
    EXPECT_EQ(openedIn().toStdString(), QDir(pictures).absolutePath().toStdString());

    // A photo chosen in another folder: the next dialog opens there.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString photo = elsewhere.filePath(QStringLiteral("p.jpg"));
    ASSERT_TRUE(writeFile(photo, encodeImage(picture(800, 600), "jpeg")));
    prefs::setString(prefs::kInitialEditMode, QStringLiteral("Free"));
    pickFromAlbum(photo);
    waitForLoad();
    ASSERT_EQ(root()->currentViewId(), ViewId::ManualPainting) << alertMessage().toStdString();
    backToHome();
    // The screen built by backToHome replaces the old one, so the pointer is fetched again.
    view = home();
    EXPECT_EQ(openedIn().toStdString(), QDir(elsewhere.path()).absolutePath().toStdString());

    // The same folder for the pair's file dialogs.
    QString startedIn;
    platform::PhotoPicker::setFileChooser([&](QWidget*, const QString&, const QString& folder) {
        startedIn = folder;
        // An empty answer cancels, so only the start folder is recorded.
        return QString();
    });
    view->choosePairFromFiles();
    EXPECT_EQ(QDir(startedIn).absolutePath().toStdString(), QDir(elsewhere.path()).absolutePath().toStdString());

    // Once that folder is gone, the pictures folder again.
    ASSERT_TRUE(elsewhere.remove());
    EXPECT_EQ(openedIn().toStdString(), QDir(pictures).absolutePath().toStdString());
}

namespace {

// The document's depth map at the scene's probes.
std::string depthProbes(const AppData& doc)
{
    // Samples the depth map at each probe's fractional position, scaled by rows and columns and
    // truncated by int(), giving a space-separated list with a trailing space. The document must
    // already hold a depth map.
    std::string out;
    for (const fixtures::PortraitProbe& p : fixtures::kPortraitProbes) {
        const cv::Mat& map = *doc.m_pDepthMap;
        out += std::to_string(map.at<uchar>(int(p.y * map.rows), int(p.x * map.cols))) + " ";
    }
    return out;
}

} // namespace

TEST_F(TitleViewTest, APhotoWithItsOwnDepthOffersItFirstAndGoesStraightToTheEffectScreen)
{
    // A JPEG that carries its own depth map; the edit-mode box then offers option 3, to use that
    // depth.
    const QString path = writePhoto(QStringLiteral("portrait.jpg"), fixtures::gdepthJpeg({}, true));
    home()->openPhoto(path);
    waitForLoad();
    MessageBox* box = home()->editModeChoice();
    ASSERT_NE(box, nullptr) << alertMessage().toStdString();
    // The photo's depth is preselected over option 1.
    EXPECT_EQ(box->selectedButton(), 3);
    ASSERT_NE(box->captionLabel(3), nullptr);
    EXPECT_EQ(box->captionLabel(3)->text(), QStringLiteral("use the photo's depth"));
    // The caption's text width must fit within the label's width minus 8, so no part of it is cut
    // off.
    EXPECT_LE(box->captionLabel(3)->fontMetrics().horizontalAdvance(box->captionLabel(3)->text()),
              box->captionLabel(3)->width() - 8)
        << "the whole caption shows";
    ASSERT_NE(box->buttonWithTag(1), nullptr);
    ASSERT_NE(box->buttonWithTag(2), nullptr);
    QTest::qWait(400); // the box has dropped in
    testsupport::saveScreenshot(m_controller->window(), QStringLiteral("home_edit_mode_choice_photo_depth"));
    QTest::mouseClick(box->buttonWithTag(MessageBox::kCloseButtonTag), Qt::LeftButton);
    // Continuing with option 3 goes straight to the effect screen, skipping both editors.
    EXPECT_EQ(root()->currentViewId(), ViewId::Effect);
    // The probes read the depth from the photo, not a computed map.
    EXPECT_EQ(depthProbes(*root()->getAppData()), "0 85 255 ");
    // Nothing is stored because the do-not-show-again box was left unticked.
    EXPECT_EQ(prefs::stringForKey(prefs::kInitialEditMode), QStringLiteral("None"));
}

// A HEIC photo with depth: both editors open on the photo's own depth, through the box's options 1
// and 2 or through a remembered "Free" that skips the box.
TEST_F(TitleViewTest, TheEditorsOfAPhotoWithDepthOpenOnIt)
{
    const QString path = writePhoto(QStringLiteral("portrait.heic"), fixtures::depthHeic({}, true));
    struct Case {
        const char* remembered;
        int option; // picked in the choice when nothing is remembered
        ViewId editor;
    } cases[] = {
        {"None", 1, ViewId::SmartSelection},
        {"None", 2, ViewId::ManualPainting},
        {"Free", 0, ViewId::ManualPainting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        backToHome();
        prefs::setString(prefs::kInitialEditMode, QString::fromLatin1(c.remembered));
        home()->openPhoto(path);
        waitForLoad();
        // Option 0 marks the case where a remembered mode skips the box, so nothing is clicked.
        if (c.option != 0) {
            MessageBox* box = home()->editModeChoice();
            ASSERT_NE(box, nullptr) << alertMessage().toStdString();
            QTest::mouseClick(box->buttonWithTag(c.option), Qt::LeftButton);
            QTest::mouseClick(box->buttonWithTag(MessageBox::kCloseButtonTag), Qt::LeftButton);
        }
        EXPECT_EQ(root()->currentViewId(), c.editor);
        const AppData& doc = *root()->getAppData();
        EXPECT_EQ(QSize(doc.m_orgWidth, doc.m_orgHeight), QSize(320, 240));
        EXPECT_EQ(depthProbes(doc), "0 85 255 ");
    }
}

// A photo whose depth data carries a mismatched GUID loads like a photo without depth. The box has
// no option 3, option 1 is preselected, and the depth map is present but all zeros.
TEST_F(TitleViewTest, APhotoWhoseDepthIsBrokenOpensAsAnyPhoto)
{
    fixtures::PortraitOptions options;
    options.fault = fixtures::PortraitFault::GuidMismatch;
    home()->openPhoto(writePhoto(QStringLiteral("edited.jpg"), fixtures::gdepthJpeg(options, true)));
    waitForLoad();
    MessageBox* box = home()->editModeChoice();
    ASSERT_NE(box, nullptr) << alertMessage().toStdString();
    EXPECT_EQ(box->buttonWithTag(3), nullptr);
    EXPECT_EQ(box->selectedButton(), 1);
    EXPECT_EQ(cv::countNonZero(*root()->getAppData()->m_pDepthMap), 0);
}
