/*
 * Drives the settings screen through its real widgets and checks what it shows, what it writes to
 * the preferences and when. The fixture redirects UserDefaults to a temporary INI file, registers
 * the first-launch defaults, forces a camera to be present and records opened URLs instead of
 * opening them. openSettings builds the modal screen at 320 x 480, and settings() reaches the
 * SettingController as the root of its navigation stack. Sizes and the camera switch reach storage
 * only when the screen is destroyed; the edit mode, the help revival and the rating are written at
 * once. SettingsFromHomeTest reaches the same screen through the home view's settings command.
 */
#include "share/SettingController.h"

#include "app/MainViewController.h"
#include "app/TitleView.h"
#include "platform/AlertView.h"
#include "platform/CameraDevice.h"
#include "platform/DocumentsFolder.h"
#include "platform/Label.h"
#include "platform/NavigationController.h"
#include "platform/PhotoAlbum.h"
#include "platform/PickerView.h"
#include "platform/SegmentedControl.h"
#include "platform/Switch.h"
#include "platform/UrlOpener.h"
#include "platform/UserDefaults.h"
#include "share/MoreAppsController.h"
#include "share/Preferences.h"
#include "share/ProductInfo.h"
#include "tests/app/TestWorkViews.h"
#include "tests/support/ImageFiles.h"
#include "tests/support/Screenshot.h"
#include "ui/MessageBox.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Waits use this wherever a check needs a slide to have ended, such as final geometry or the
// removal of a widget after it.
constexpr int kSlideWaitMs = 450; // a 0.3 s slide and some

// Widgets removed with deleteLater are only gone once DeferredDelete events run. Checks of what is
// written on close, and QPointer checks for removal, need these events handled first.
void flushDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void tapSegment(platform::SegmentedControl* control, int index)
{
    ASSERT_NE(control, nullptr);
    // Clicking the centre of the segment's own rectangle lets the control's mouse handling pick
    // the segment, as a user's tap would, rather than setting the index directly.
    QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(index).center().toPoint());
}

void tapButton(platform::SegmentedControl* button)
{
    // Controls used as buttons have a single segment, so tapping segment 0 is their press.
    tapSegment(button, 0);
}

// Chooses button index of the one alert on screen.
void answerAlert(int index)
{
    const QList<platform::AlertView*> alerts = platform::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1);
    QAbstractButton* button = alerts.front()->buttonAtIndex(index);
    ASSERT_NE(button, nullptr);
    // A real click on the alert's button runs the same path as the user's answer.
    QTest::mouseClick(button, Qt::LeftButton);
}

// A pixel of a grab, in points.
QColor pixelAt(const QImage& grab, QPoint point)
{
    // A grab is in device pixels, so points are scaled by its ratio. For example, point (160, 372)
    // on a grab with ratio 2 reads pixel (320, 744).
    const double ratio = grab.devicePixelRatio();
    return grab.pixelColor(int(point.x() * ratio), int(point.y() * ratio));
}

} // namespace

class SettingControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_files.isValid());
        // A first launch, with preferences of its own.
        platform::UserDefaults::setStoragePath(m_files.filePath(QStringLiteral("defaults.ini")));
        // Registering on the fresh file gives every test the first-launch values the checks
        // compare against: upload Large with a custom size of 800, and save Middle with 1024.
        prefs::registerPreferenceDefaults();
        // Forcing a camera keeps the auto-save switch enabled unless a test sets false before
        // opening the screen.
        platform::setCameraAvailableOverride(true);
        // URLs are recorded and reported as opened, so the rate and More Apps tests can check the
        // target without anything being launched.
        platform::setUrlOpenerOverride([this](const QUrl& url) {
            m_opened.push_back(url);
            return true;
        });
    }
    void TearDown() override
    {
        // An alert left open would still be listed by visibleAlerts in the next test.
        for (platform::AlertView* alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0);
        // The screen is destroyed before the storage path is reset, so the writes made on close
        // still land in this test's file.
        m_screen.reset();
        flushDeferredDeletes();
        platform::setUrlOpenerOverride({});
        platform::setCameraAvailableOverride(std::nullopt);
        platform::UserDefaults::setStoragePath(QString());
    }

    // The settings screen as the home screen presents it, in a window of
    // the application's size.
    void openSettings()
    {
        // The end callback counts in m_didEnd how often the modal screen reports its end.
        m_screen.reset(SettingController::createModalScreen([this] { ++m_didEnd; }));
        // This is the application's window size, which the geometry and pixel checks below assume.
        m_screen->resize(320, 480);
        m_screen->show();
        // Clicks and grabs need the window exposed, with its widgets laid out and painted.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_screen.get()));
    }
    // Closing the screen destroys its cells.
    void closeSettings()
    {
        // Destroying the screen is what writes the sizes and the camera switch, as the checks
        // after each closeSettings expect.
        m_screen.reset();
        flushDeferredDeletes();
    }
    platform::NavigationController* navigation() const
    {
        // This is null when no screen is open, and settings() passes that null on.
        return dynamic_cast<platform::NavigationController*>(m_screen.get());
    }
    SettingController* settings() const
    {
        // The settings controller is the root of the stack, so it stays at front() even while More
        // Apps is pushed over it.
        return navigation() ? dynamic_cast<SettingController*>(navigation()->viewControllers().front()) : nullptr;
    }

    QTemporaryDir m_files;
    std::unique_ptr<QWidget> m_screen;
    int m_didEnd = 0;
    std::vector<QUrl> m_opened;
};

TEST_F(SettingControllerTest, TheScreenShowsTheStoredPreferences)
{
    // Stored values that differ from the defaults show that the screen reads storage rather than
    // its own defaults.
    prefs::setString(prefs::kSaveQuality, QStringLiteral("Custom"));
    prefs::setInteger(prefs::kSaveCustomQuality, 1920);
    prefs::setBool(prefs::kAutoSaveInCamera, true);
    prefs::setString(prefs::kInitialEditMode, QStringLiteral("Free"));
    openSettings();
    SettingController* s = settings();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(navigation()->navigationBar()->title(), QStringLiteral("Settings"));
    ASSERT_NE(navigation()->navigationBar()->rightButton(), nullptr) << "Done";
    EXPECT_EQ(navigation()->navigationBar()->backButton(), nullptr);

    // The segments run Small, Middle, Large, Custom, so Large is index 2 and the stored Custom is
    // index 3.
    EXPECT_EQ(s->photoCell(0)->segment()->selectedSegmentIndex(), 2) << "uploads default to Large";
    EXPECT_EQ(s->photoCell(0)->valueLabel()->text(), QStringLiteral("800 px"));
    EXPECT_EQ(s->photoCell(1)->segment()->selectedSegmentIndex(), 3);
    // With Custom chosen, the label shows the stored custom size instead of a preset's size.
    EXPECT_EQ(s->photoCell(1)->valueLabel()->text(), QStringLiteral("1920 px"));
    EXPECT_TRUE(s->cameraCell()->switchUI()->isOn());
    EXPECT_TRUE(s->cameraCell()->switchUI()->isEnabled());
    // Index 1 is Free; a later test shows that index 0 is Watershed.
    EXPECT_EQ(s->editCell()->segment()->selectedSegmentIndex(), 1);

    // Each preset shows its size; uploads offer 8 custom sizes, saves 13.
    struct Case {
        int cell, segment;
        const char* shown;
    };
    for (const Case& c : {Case{0, 0, "320 px"}, Case{0, 1, "500 px"}, Case{0, 2, "800 px"}, Case{1, 0, "320 px"},
                          Case{1, 1, "1024 px"}, Case{1, 2, "1600 px"}}) {
        // Each tap updates the label at once. Upload presets show 320, 500 and 800; save presets
        // show 320, 1024 and 1600.
        tapSegment(s->photoCell(c.cell)->segment(), c.segment);
        EXPECT_EQ(s->photoCell(c.cell)->valueLabel()->text(), QString::fromLatin1(c.shown))
            << "cell " << c.cell << " segment " << c.segment;
    }
    // The upload list ends at 1024 and the save list at 2048.
    EXPECT_EQ(s->photoCell(0)->pickerSizes().back(), 1024);
    EXPECT_EQ(s->photoCell(0)->pickerSizes().size(), 8u);
    EXPECT_EQ(s->photoCell(1)->pickerSizes().back(), 2048);
    EXPECT_EQ(s->photoCell(1)->pickerSizes().size(), 13u);
}

TEST_F(SettingControllerTest, SizesAndTheCameraSwitchAreWrittenOnlyOnCloseTheEditModeAtOnce)
{
    openSettings();
    SettingController* s = settings();
    ASSERT_NE(s, nullptr);
    tapSegment(s->photoCell(0)->segment(), 0); // uploads Small
    tapSegment(s->photoCell(1)->segment(), 3); // saves Custom: the picker comes up
    // The cell holds a picker only while Custom is being chosen. After Done the pointer is null
    // again.
    PickerAlertView* picker = s->photoCell(1)->pickerAlertView();
    ASSERT_NE(picker, nullptr);
    // The stored custom size, 1024 by default, sets the row the picker opens on.
    EXPECT_EQ(picker->picker()->selectedRow(), 7) << "1024 is the 8th size";
    picker->picker()->selectRow(11, false);
    s->photoCell(1)->pickerViewDidSelectRow(picker->picker(), 11); // what the user's turn reports
    EXPECT_EQ(s->photoCell(1)->valueLabel()->text(), QStringLiteral("1920 px")) << "shown at once";
    // Done copies the picker's size into the cell's customSize, but nothing reaches storage yet.
    QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
    EXPECT_EQ(s->photoCell(1)->customSize(), 1920);
    // The switch starts off from the default, and only the cell knows it is now on.
    QTest::mouseClick(s->cameraCell()->switchUI(), Qt::LeftButton);
    EXPECT_TRUE(s->cameraCell()->switchUI()->isOn());

    // Nothing of that is stored while the screen is open...
    EXPECT_EQ(prefs::stringForKey(prefs::kUploadQuality), QStringLiteral("Large"));
    EXPECT_EQ(prefs::stringForKey(prefs::kSaveQuality), QStringLiteral("Middle"));
    EXPECT_EQ(prefs::integerForKey(prefs::kSaveCustomQuality), 1024);
    EXPECT_FALSE(prefs::boolForKey(prefs::kAutoSaveInCamera));

    // ...but the edit mode is, at every change.
    tapSegment(s->editCell()->segment(), 1);
    // The edit mode is stored at each tap while the screen is still open.
    EXPECT_EQ(prefs::stringForKey(prefs::kInitialEditMode), QStringLiteral("Free"));
    tapSegment(s->editCell()->segment(), 0);
    EXPECT_EQ(prefs::stringForKey(prefs::kInitialEditMode), QStringLiteral("Watershed"));

    // Destroying the cells writes their values. The upload custom size stays 800 because the
    // upload cell never used its picker.
    closeSettings();
    EXPECT_EQ(prefs::stringForKey(prefs::kUploadQuality), QStringLiteral("Small"));
    EXPECT_EQ(prefs::integerForKey(prefs::kUploadCustomSize), 800);
    EXPECT_EQ(prefs::stringForKey(prefs::kSaveQuality), QStringLiteral("Custom"));
    EXPECT_EQ(prefs::integerForKey(prefs::kSaveCustomQuality), 1920);
    EXPECT_TRUE(prefs::boolForKey(prefs::kAutoSaveInCamera));
}

TEST_F(SettingControllerTest, ACustomSizeTheListLacksShowsUnchangedAndPutsThePickerOnRow0)
{
    struct Case {
        int cell;
        int stored;
        const char* shown;
        int row;
    };
    // 1280 is a save size but beyond the upload list; 0 shows "Original".
    for (const Case& c : {Case{1, 1000, "1000 px", 0}, Case{0, 1280, "1280 px", 0}, Case{0, 0, "Original", 0},
                          Case{1, 4000, "4000 px", 0}, Case{1, 2048, "2048 px", 12}, Case{0, 500, "500 px", 1}}) {
        // All cases share one fixture, so the trace names the case that failed.
        SCOPED_TRACE(testing::Message() << "cell " << c.cell << " size " << c.stored);
        // Custom must be the stored mode for the label to show the custom size rather than a
        // preset's size.
        prefs::setString(c.cell == 0 ? prefs::kUploadQuality : prefs::kSaveQuality, QStringLiteral("Custom"));
        prefs::setInteger(c.cell == 0 ? prefs::kUploadCustomSize : prefs::kSaveCustomQuality, c.stored);
        openSettings();
        SettingPhotoCell* cell = settings()->photoCell(c.cell);
        EXPECT_EQ(cell->valueLabel()->text(), QString::fromLatin1(c.shown));
        // Choosing Custom opens the picker without changing the shown size.
        tapSegment(cell->segment(), 3);
        EXPECT_EQ(cell->valueLabel()->text(), QString::fromLatin1(c.shown)) << "choosing Custom shows it unchanged";
        ASSERT_NE(cell->pickerAlertView(), nullptr);
        EXPECT_EQ(cell->pickerAlertView()->picker()->selectedRow(), c.row);
        // Each case closes the screen, so the next case opens a fresh one that reads the values
        // just stored.
        closeSettings();
        EXPECT_EQ(prefs::integerForKey(c.cell == 0 ? prefs::kUploadCustomSize : prefs::kSaveCustomQuality), c.stored)
            << "closing without Done keeps the size";
    }
}

TEST_F(SettingControllerTest, ThePickerTurnsByMouseAndDoneStoresTheRowsSize)
{
    openSettings();
    SettingPhotoCell* cell = settings()->photoCell(0);
    tapSegment(cell->segment(), 3);
    PickerAlertView* alert = cell->pickerAlertView();
    ASSERT_NE(alert, nullptr);
    // The picker alert slides up, and its geometry is only final once the slide ends.
    QTest::qWait(kSlideWaitMs);
    EXPECT_EQ(alert->geometry(), QRect(0, 0, 320, 480)) << "slid up over the whole screen";
    platform::PickerView* picker = alert->picker();
    // The wheel sits at the bottom edge of the screen at its fixed height.
    EXPECT_EQ(picker->geometry(), QRect(0, 480 - platform::PickerView::kHeight, 320, platform::PickerView::kHeight));
    // Row 5 of the upload list holds 800, the default custom size.
    EXPECT_EQ(picker->selectedRow(), 5) << "800";
    testsupport::saveScreenshot(m_screen.get(), QStringLiteral("settings_picker"));
    const QImage grab = m_screen->grab().toImage();
    // The two points are the middle of the bottom 216 points, where the wheel is, and 22 points
    // above that area, where the toolbar is.
    EXPECT_EQ(pixelAt(grab, QPoint(160, 480 - 216 / 2)).lightness() > 150, true) << "the wheel's face is light";
    EXPECT_LT(pixelAt(grab, QPoint(160, 480 - 216 - 22)).lightness(), 60) << "the dark toolbar";

    // A click two rows below the band turns the wheel there.
    const QPoint below(160, picker->height() / 2 + 2 * picker->rowHeight());
    // A click selects the row under it: two rows below the band around row 5 is row 7, which holds
    // 1024. The label follows at once.
    QTest::mouseClick(picker, Qt::LeftButton, {}, below);
    EXPECT_EQ(picker->selectedRow(), 7);
    EXPECT_EQ(cell->valueLabel()->text(), QStringLiteral("1024 px"));
    // A drag up by one row turns it one row back.
    QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(160, 100));
    // Moving in two half-row steps gives the drag a path. Releasing one row height away moves the
    // selection by one row, from 7 to 6, which holds 960.
    QTest::mouseMove(picker, QPoint(160, 100 + picker->rowHeight() / 2));
    QTest::mouseMove(picker, QPoint(160, 100 + picker->rowHeight()));
    QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(160, 100 + picker->rowHeight()));
    EXPECT_EQ(picker->selectedRow(), 6);
    EXPECT_EQ(cell->valueLabel()->text(), QStringLiteral("960 px"));

    // Done stores the size in the cell and clears the cell's pointer at once, while the alert
    // itself still slides away.
    QTest::mouseClick(alert->doneButton(), Qt::LeftButton);
    EXPECT_EQ(cell->customSize(), 960);
    EXPECT_EQ(cell->pickerAlertView(), nullptr);
    // The QPointer turns null only when the alert is deleted, so the check after the slide and the
    // deferred deletes proves that it was removed, not just hidden.
    QPointer<PickerAlertView> gone(alert);
    QTest::qWait(kSlideWaitMs);
    flushDeferredDeletes();
    EXPECT_TRUE(gone.isNull()) << "slid down and removed";
}

TEST_F(SettingControllerTest, ReviveAsksAndOnYesBringsBackEveryHelpPopupAndTheEditorQuestion)
{
    const char* showKeys[] = {prefs::kShowTwoShotHelp, prefs::kShowCalibHelp, prefs::kShowPaintingHelp,
                              prefs::kShowStrokingHelp};
    // Every help page starts off and an edit mode is chosen, so a YES has something to reset.
    for (const char* key : showKeys)
        prefs::setBool(key, false);
    prefs::setString(prefs::kInitialEditMode, QStringLiteral("Free"));
    openSettings();
    SettingOtherCell* cell = settings()->otherCell();

    tapButton(cell->segmentUI());
    // The revive control is a momentary segment whose selection returns to -1 after the tap.
    EXPECT_EQ(cell->segmentUI()->selectedSegmentIndex(), -1) << "the button does not stay down";
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1);
    EXPECT_EQ(platform::AlertView::visibleAlerts().front()->message(),
              QStringLiteral("Show every help page again the next time?"));
    answerAlert(0); // NO
    for (const char* key : showKeys)
        EXPECT_FALSE(prefs::boolForKey(key)) << key;
    // NO leaves both the help flags and the edit mode as they were.
    EXPECT_EQ(prefs::stringForKey(prefs::kInitialEditMode), QStringLiteral("Free"));

    tapButton(cell->segmentUI());
    answerAlert(1); // YES: written at once, with the screen still open
    for (const char* key : showKeys)
        EXPECT_TRUE(prefs::boolForKey(key)) << key;
    // YES also resets the edit mode to None, so the question of which editor to use comes back.
    EXPECT_EQ(prefs::stringForKey(prefs::kInitialEditMode), QStringLiteral("None"));
    closeSettings();
    EXPECT_EQ(prefs::stringForKey(prefs::kInitialEditMode), QStringLiteral("None"))
        << "the edit row does not write its segment back on close";
}

TEST_F(SettingControllerTest, RateAsksAndOnYesRemembersAndOpensTheProductPage)
{
    openSettings();
    SettingProductCell* cell = settings()->productCell();
    // The name label joins the product name with the build's version macro.
    EXPECT_EQ(cell->nameLabel()->text(), QStringLiteral("Nimbalight ") + QStringLiteral(NIMBALIGHT_VERSION));
    tapButton(cell->rateButton());
    answerAlert(0);
    EXPECT_FALSE(prefs::boolForKey(prefs::kAppStoreRatedKey));
    // NO writes nothing and opens nothing.
    EXPECT_TRUE(m_opened.empty());
    tapButton(cell->rateButton());
    answerAlert(1);
    EXPECT_TRUE(prefs::boolForKey(prefs::kAppStoreRatedKey)) << "written at once";
    ASSERT_EQ(m_opened.size(), 1u);
    // YES opens exactly one URL, the product page constant.
    EXPECT_EQ(m_opened.front(), QUrl(QString::fromLatin1(product::kProductPageUrl)));
}

TEST_F(SettingControllerTest, MoreAppsIsPushedWithABackButton)
{
    openSettings();
    // More Apps is pushed on the same navigation stack, which then holds two controllers.
    tapButton(settings()->productCell()->moreAppsButton());
    ASSERT_EQ(navigation()->viewControllerCount(), 2);
    auto* more = dynamic_cast<MoreAppsController*>(navigation()->topViewController());
    ASSERT_NE(more, nullptr);
    // The bar's title and buttons are checked after the push's slide has ended.
    QTest::qWait(kSlideWaitMs);
    EXPECT_EQ(navigation()->navigationBar()->title(), QStringLiteral("More Apps"));
    // The pushed controller has no Done button; a back button takes its place.
    EXPECT_EQ(navigation()->navigationBar()->rightButton(), nullptr);
    ASSERT_NE(navigation()->navigationBar()->backButton(), nullptr);
    testsupport::saveScreenshot(m_screen.get(), QStringLiteral("settings_more_apps"));

    QWidget* row = more->tableView()->cellForRowAtIndexPath(0, 0);
    ASSERT_NE(row, nullptr);
    // Tapping the first app row opens a URL through the recorded opener.
    QTest::mouseClick(row, Qt::LeftButton);
    ASSERT_EQ(m_opened.size(), 1u);

    // Back pops to the settings and puts Done on the bar again.
    QTest::mouseClick(navigation()->navigationBar()->backButton(), Qt::LeftButton);
    EXPECT_EQ(navigation()->viewControllerCount(), 1);
    EXPECT_EQ(navigation()->topViewController(), settings());
    ASSERT_NE(navigation()->navigationBar()->rightButton(), nullptr) << "Done is back";
    QTest::qWait(kSlideWaitMs);
    // After the slide back, the settings sit just below the navigation bar again.
    EXPECT_EQ(settings()->pos(), QPoint(0, platform::NavigationBar::kHeight));
}

TEST_F(SettingControllerTest, WithoutACameraTheAutoSaveSwitchIsDisabled)
{
    // This is set before openSettings, so the cell is built with the camera absent.
    platform::setCameraAvailableOverride(false);
    openSettings();
    SettingCameraCell* cell = settings()->cameraCell();
    EXPECT_FALSE(cell->switchUI()->isEnabled());
    // A gray title marks the row as unavailable.
    EXPECT_EQ(cell->titleLabel()->textColor(), QColor(Qt::gray));
    // A click on the disabled switch leaves it off, so closing the screen has no true to store.
    QTest::mouseClick(cell->switchUI(), Qt::LeftButton);
    EXPECT_FALSE(cell->switchUI()->isOn());
    closeSettings();
    EXPECT_FALSE(prefs::boolForKey(prefs::kAutoSaveInCamera));
}

TEST_F(SettingControllerTest, TheScreenFitsTheWindowAndDrawsItsPanels)
{
    openSettings();
    SettingController* s = settings();
    // The settings fill the window below the navigation bar. The table's content, summed below to
    // 730 points, is taller than that, so the table scrolls.
    EXPECT_EQ(s->geometry(), QRect(0, platform::NavigationBar::kHeight, 320, 480 - platform::NavigationBar::kHeight));
    // Headers 35 + 4 x 30, rows 2 x 132 + 40 + 72 + 49 + 120, footers 5 x 6.
    EXPECT_EQ(s->tableView()->contentHeight(), 35 + 4 * 30 + 2 * 132 + 40 + 72 + 49 + 120 + 5 * 6);
    for (QWidget* cell : {static_cast<QWidget*>(s->photoCell(0)), static_cast<QWidget*>(s->photoCell(1)),
                          static_cast<QWidget*>(s->cameraCell()), static_cast<QWidget*>(s->editCell()),
                          static_cast<QWidget*>(s->otherCell()), static_cast<QWidget*>(s->productCell())}) {
        // Every row has the common cell width, and no child may leave its row's rectangle.
        EXPECT_EQ(cell->width(), SettingCell::kWidth);
        for (QWidget* child : cell->findChildren<QWidget*>())
            EXPECT_TRUE(cell->rect().contains(child->geometry())) << "a control sticks out of its row";
    }
    testsupport::saveScreenshot(m_screen.get(), QStringLiteral("settings_screen"));
    const QImage top = m_screen->grab().toImage();
    // Exact colours are checked: the table background at the left edge, and a point below the
    // first header inside the upload row's darker panel.
    EXPECT_EQ(pixelAt(top, QPoint(4, 200)), QColor(60, 60, 65)) << "the table's background";
    EXPECT_EQ(pixelAt(top, QPoint(14, 44 + 35 + 100)), QColor(30, 30, 33)) << "the upload row's panel";
    EXPECT_LT(pixelAt(top, QPoint(100, 30)).lightness(), 40) << "the black bar";

    // A drag scrolls to the product row at the bottom.
    QWidget* viewport = s->tableView()->viewport();
    // The drag covers 390 points upward. The checks expect this to reach the scroll maximum, where
    // the product row is.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(4, 400));
    QTest::mouseMove(viewport, QPoint(4, 200));
    QTest::mouseMove(viewport, QPoint(4, 10));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(4, 10));
    EXPECT_EQ(s->tableView()->verticalScrollBar()->value(), s->tableView()->verticalScrollBar()->maximum());
    EXPECT_GT(s->tableView()->verticalScrollBar()->maximum(), 0);
    testsupport::saveScreenshot(m_screen.get(), QStringLiteral("settings_screen_bottom"));
}

// The settings from the home screen, as the program wires them.
class SettingsFromHomeTest : public SettingControllerTest {
protected:
    void SetUp() override
    {
        SettingControllerTest::SetUp();
        ASSERT_TRUE(m_documents.isValid() && m_album.isValid());
        // The home screen and the photo intake use the documents and album folders, so both point
        // into temporary directories.
        platform::setDocumentsFolder(m_documents.path());
        platform::UserDefaults::setObject(QString::fromLatin1(platform::kPhotoAlbumFolderKey), m_album.path());
        // Home is the real TitleView, while the other work views it can switch to come from
        // registerTestWorkViews.
        MainView::registerWorkView(ViewId::Home,
                                   [](const QRect& f, MainView* p) -> WorkView* { return new TitleView(f, p); });
        registerTestWorkViews({ViewId::PairAlignment, ViewId::ManualPainting, ViewId::SmartSelection, ViewId::Effect});
        // The home view builds its settings screen through this factory. TearDown clears it, so no
        // later test reaches it.
        TitleView::setSettingsScreenFactory(&SettingController::createModalScreen);
        // The controller is created last, once the views and the factory it starts from are
        // registered.
        m_controller = std::make_unique<MainViewController>();
        m_controller->window()->show();
    }
    void TearDown() override
    {
        for (platform::AlertView* alert : platform::AlertView::visibleAlerts())
            alert->dismissWithClickedButtonIndex(0);
        // The controller, and with it any modal screen, goes before the factory and the documents
        // folder are reset.
        m_controller.reset();
        flushDeferredDeletes();
        TitleView::setSettingsScreenFactory({});
        platform::setDocumentsFolder(QString());
        SettingControllerTest::TearDown();
    }

    // This is null when the current work view is not the home screen.
    TitleView* home() const { return dynamic_cast<TitleView*>(m_controller->view()->currentWorkView()); }
    SettingController* presented() const
    {
        auto* nav = dynamic_cast<platform::NavigationController*>(m_controller->modalViewController());
        // This does what settings() does in the base fixture, but reaches the screen through the
        // controller's modal screen.
        return nav ? dynamic_cast<SettingController*>(nav->viewControllers().front()) : nullptr;
    }
    void tapDone()
    {
        auto* nav = dynamic_cast<platform::NavigationController*>(m_controller->modalViewController());
        ASSERT_NE(nav, nullptr);
        ASSERT_NE(nav->navigationBar()->rightButton(), nullptr);
        // Done closes the modal screen with a slide. The wait and the deferred deletes make sure
        // the screen is gone before the caller checks.
        QTest::mouseClick(nav->navigationBar()->rightButton(), Qt::LeftButton);
        QTest::qWait(kSlideWaitMs);
        flushDeferredDeletes();
    }

    QTemporaryDir m_documents;
    QTemporaryDir m_album;
    std::unique_ptr<MainViewController> m_controller;
};

TEST_F(SettingsFromHomeTest, Command109OpensTheSettingsAndDoneClosesThemAndWrites)
{
    ASSERT_NE(home(), nullptr);
    // The home view's settings command presents the screen modally.
    home()->onCommand(TitleView::kCmdSettings);
    // A QPointer lets the check after Done see that the controller was deleted.
    QPointer<SettingController> settings = presented();
    ASSERT_NE(settings, nullptr);
    QTest::qWait(kSlideWaitMs);
    EXPECT_EQ(m_controller->modalViewController()->geometry(), QRect(0, 0, 320, 480));
    tapSegment(settings->photoCell(1)->segment(), 2);
    // Choosing Large is not stored while the screen is open.
    EXPECT_EQ(prefs::stringForKey(prefs::kSaveQuality), QStringLiteral("Middle"));
    tapDone();
    EXPECT_EQ(m_controller->modalViewController(), nullptr);
    EXPECT_TRUE(settings.isNull());
    // Closing through Done wrote the size chosen on the screen.
    EXPECT_EQ(prefs::stringForKey(prefs::kSaveQuality), QStringLiteral("Large"));
}

TEST_F(SettingsFromHomeTest, RevivingTheHelpPopupsMakesTheNextIntakeAskForTheEditor)
{
    // A stored edit mode, which the revive below resets to None.
    prefs::setString(prefs::kInitialEditMode, QStringLiteral("Watershed"));
    home()->onCommand(TitleView::kCmdSettings);
    SettingController* settings = presented();
    ASSERT_NE(settings, nullptr);
    tapButton(settings->otherCell()->segmentUI());
    // YES resets the help flags and the edit mode before Done closes the screen.
    answerAlert(1);
    tapDone();

    // A plain 400 x 300 JPEG in the test folder is enough to start the intake.
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(qRgb(90, 120, 150));
    const QString path = m_files.filePath(QStringLiteral("p.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(testsupport::encodeImage(photo, "jpeg"));
    file.close();
    home()->openPhoto(path);
    // The intake finishes only after a wait. With no edit mode stored, the home view asks for one
    // instead of switching to an editor.
    QTRY_VERIFY_WITH_TIMEOUT(home()->editModeChoice() != nullptr, 10000);
    EXPECT_EQ(m_controller->view()->currentViewId(), ViewId::Home) << "the question, not an editor";
}
