// The keyboard on the real screens: each key sends the tag its button sends,
// and every toolbar button says what it does in a tooltip.
#include "app/AppData.h"
#include "app/MainView.h"
#include "app/MainViewController.h"
#include "app/PhotoIntake.h"
#include "app/TitleView.h"
#include "editing/AdvEditDepthView.h"
#include "editing/CanvasView.h"
#include "editing/FreeEditDepthView.h"
#include "platform/AlertView.h"
#include "platform/ImageButton.h"
#include "platform/ResourceLookup.h"
#include "platform/StringTable.h"
#include "platform/ViewTag.h"
#include "tests/support/Screenshot.h"
#include "ui/EffectView.h"
#include "ui/KeyCommands.h"
#include "ui/Toolbar.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QTest>

#include <memory>
#include <set>
#include <vector>

namespace {

// One key sequence and the single tag it must send on the current screen.
struct KeyCase {
    const char* keys;
    int tag; // -1: the key sends nothing on this screen
};

// Drives the real main window with the sample photo loaded into the document, so the editing
// screens have an image to work on.
class KeyCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The four screen factories are registered before the controller is built, so it can
        // create any of them.
        MainView::registerWorkView(ViewId::Home,
                                   [](const QRect& f, MainView* p) -> WorkView* { return new TitleView(f, p); });
        MainView::registerWorkView(ViewId::ManualPainting, [](const QRect& f, MainView* p) -> WorkView* {
            return new FreeEditDepthView(f, p);
        });
        MainView::registerWorkView(ViewId::SmartSelection,
                                   [](const QRect& f, MainView* p) -> WorkView* { return new AdvEditDepthView(f, p); });
        MainView::registerWorkView(ViewId::Effect,
                                   [](const QRect& f, MainView* p) -> WorkView* { return new EffectView(f, p); });
        m_controller = std::make_unique<MainViewController>();
        QWidget* window = m_controller->window();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QString error;
        const platform::Image photo =
            platform::Image::fromFile(platform::resourcePath(QStringLiteral("sample/sample.jpg")), &error);
        ASSERT_FALSE(photo.isNull()) << error.toStdString();
        ASSERT_TRUE(loadPhotoIntoDocument(*root()->getAppData(), photo, platform::Image(), QUrl(), &error))
            << error.toStdString();
    }

    void TearDown() override
    {
        // The observer is cleared and leftover alerts are deleted, so neither carries over into
        // the next test.
        setKeyCommandObserver(nullptr);
        for (platform::AlertView* alert : platform::AlertView::visibleAlerts())
            delete alert;
        m_controller.reset();
        // Deferred deletes are flushed after the controller goes, so widgets queued with
        // deleteLater are gone before the next test builds its window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    MainView* root() const { return m_controller->view(); }

    // Switches to the screen only when it is not already current, and waits for any transition to
    // finish. It returns null when the current work view is not a Screen, which the callers assert
    // against.
    template <class Screen>
    Screen* open(ViewId id)
    {
        if (root()->currentViewId() != id)
            root()->selectWorkView(id, false);
        QTest::qWait(0);
        // The lambda gives the QTRY macro a void function to return from on failure, since open
        // itself returns a pointer.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!root()->isTransitionRunning(), 3000); }();
        return dynamic_cast<Screen*>(root()->currentWorkView());
    }

    // The tags the keys send on the current screen, without carrying them out.
    void expectTags(std::initializer_list<KeyCase> cases)
    {
        std::vector<int> sent;
        // Returning true makes the observer take each key command in place of the screen.
        setKeyCommandObserver([&sent](QWidget*, int tag) {
            sent.push_back(tag);
            return true;
        });
        for (const KeyCase& c : cases) {
            SCOPED_TRACE(c.keys);
            sent.clear();
            QTest::keySequence(m_controller->window()->windowHandle(), QKeySequence(QString::fromLatin1(c.keys)));
            QCoreApplication::processEvents();
            // A tag of -1 expects no command at all; any other tag expects exactly that one
            // command and nothing more.
            if (c.tag < 0)
                EXPECT_TRUE(sent.empty());
            else
                EXPECT_EQ(sent, std::vector<int>{c.tag});
        }
        // The observer is cleared, so keys sent later through press are carried out for real.
        setKeyCommandObserver(nullptr);
    }

    void press(const char* keys)
    {
        QTest::keySequence(m_controller->window()->windowHandle(), QKeySequence(QString::fromLatin1(keys)));
        // The zero wait and the event processing let the command finish before the caller checks
        // its effects.
        QTest::qWait(0);
        QCoreApplication::processEvents();
    }

    // Every button of every bar now on the screen.
    static void expectTooltips(QWidget* screen, int minimumButtons)
    {
        int buttons = 0;
        // Neither class declares Q_OBJECT, so findChildren<T*> would match
        // every widget (a help popup's buttons among them): cast each one.
        for (QWidget* barWidget : screen->window()->findChildren<QWidget*>()) {
            auto* bar = dynamic_cast<Toolbar*>(barWidget);
            if (!bar)
                continue;
            for (QWidget* child : bar->findChildren<QWidget*>()) {
                auto* button = dynamic_cast<platform::ImageButton*>(child);
                if (!button)
                    continue;
                ++buttons;
                EXPECT_FALSE(button->toolTip().trimmed().isEmpty()) << "tag " << platform::viewTag(button);
            }
        }
        // The minimum count guards against a bar that was never shown passing the check with no
        // buttons at all.
        EXPECT_GE(buttons, minimumButtons);
    }

    std::unique_ptr<MainViewController> m_controller;
};

TEST_F(KeyCommandsTest, HomeScreenOpensTheAlbumWithCtrlO)
{
    TitleView* home = open<TitleView>(ViewId::Home);
    ASSERT_NE(home, nullptr);
    // Ctrl+O is the home screen's only key here; digits, undo and save send nothing.
    expectTags({{"Ctrl+O", TitleView::kCmdSelectFromAlbum}, {"1", -1}, {"Ctrl+Z", -1}, {"Ctrl+S", -1}});
    // The home screen's own buttons say what they do too, the album's with its key.
    for (int tag : {TitleView::kCmdTakePhoto, TitleView::kCmdSelectFromAlbum, TitleView::kCmdTakeTwoPhotos,
                    TitleView::kCmdSettings, TitleView::kCmdMakerInfo}) {
        QWidget* button = platform::viewWithTag(home, tag);
        ASSERT_NE(button, nullptr) << tag;
        EXPECT_FALSE(button->toolTip().trimmed().isEmpty()) << tag;
    }
    EXPECT_TRUE(
        platform::viewWithTag(home, TitleView::kCmdSelectFromAlbum)->toolTip().contains(QStringLiteral("Ctrl+O")));
}

TEST_F(KeyCommandsTest, ManualPaintingKeysSendTheButtonsTagsAndMoveTheRadioGroup)
{
    using F = FreeEditDepthView;
    F* view = open<F>(ViewId::ManualPainting);
    ASSERT_NE(view, nullptr);
    expectTags({{"Ctrl+Z", F::kCmdUndo},
                {"Delete", F::kCmdClear},
                {"1", F::kCmdForeground},
                {"N", F::kCmdForeground},
                {"2", F::kCmdMiddleDistance},
                {"M", F::kCmdMiddleDistance},
                {"3", F::kCmdBackground},
                {"F", F::kCmdBackground},
                {"E", -1},
                {"Ctrl+S", -1}});
    // Carried out, a depth key is a tap on its button.
    press("3");
    EXPECT_TRUE(view->bottomToolbar()->buttonWithTag(F::kCmdBackground)->isSelected());
    EXPECT_FALSE(view->bottomToolbar()->buttonWithTag(F::kCmdForeground)->isSelected());
    press("M");
    EXPECT_TRUE(view->bottomToolbar()->buttonWithTag(F::kCmdMiddleDistance)->isSelected());
    // [ and ] step through the four sizes and stop at either end.
    ASSERT_EQ(view->brushSizeButtonTag(), F::kCmdBrushSize3);
    // Starting from size 3, ] moves to 4 and stays there, and [ walks down to 1 and stays there.
    const std::pair<const char*, int> steps[] = {{"]", F::kCmdBrushSize4}, {"]", F::kCmdBrushSize4},
                                                 {"[", F::kCmdBrushSize3}, {"[", F::kCmdBrushSize2},
                                                 {"[", F::kCmdBrushSize1}, {"[", F::kCmdBrushSize1}};
    for (const auto& [key, tag] : steps) {
        press(key);
        EXPECT_EQ(view->brushSizeButtonTag(), tag) << key;
    }
    EXPECT_EQ(view->brushSize(), 30);
    // + and - zoom the canvas within its limits.
    CanvasView* canvas = view->canvas();
    ASSERT_DOUBLE_EQ(canvas->zoomScale(), 1.0);
    // One + takes the zoom from 1 to 1.5; five more presses must stop at the maximum, and six -
    // presses come back to 1.
    press("+");
    EXPECT_DOUBLE_EQ(canvas->zoomScale(), 1.5);
    for (int i = 0; i < 5; ++i)
        press("+");
    EXPECT_DOUBLE_EQ(canvas->zoomScale(), canvas->maximumZoomScale());
    for (int i = 0; i < 6; ++i)
        press("-");
    EXPECT_DOUBLE_EQ(canvas->zoomScale(), 1.0);
    // The tooltips carry the key.
    EXPECT_TRUE(view->topToolbar()->buttonWithTag(F::kCmdUndo)->toolTip().contains(QStringLiteral("Ctrl+Z")));
    EXPECT_TRUE(view->bottomToolbar()->buttonWithTag(F::kCmdBackground)->toolTip().contains(QStringLiteral("3")));
}

TEST_F(KeyCommandsTest, SmartSelectionHasTheEraserOnE)
{
    using A = AdvEditDepthView;
    ASSERT_NE(open<A>(ViewId::SmartSelection), nullptr);
    expectTags({{"Ctrl+Z", A::kCmdUndo},
                {"Delete", A::kCmdClear},
                {"1", A::kCmdForeground},
                {"N", A::kCmdForeground},
                {"2", A::kCmdMiddleDistance},
                {"M", A::kCmdMiddleDistance},
                {"3", A::kCmdBackground},
                {"F", A::kCmdBackground},
                {"E", A::kCmdEraser},
                {"[", -1}});
}

TEST_F(KeyCommandsTest, EffectScreenSavesWithCtrlSAndMailsWithCtrlE)
{
    using E = EffectView;
    ASSERT_NE(open<E>(ViewId::Effect), nullptr);
    expectTags({{"Ctrl+S", E::kCmdSave}, {"Ctrl+E", E::kCmdEmail}, {"Ctrl+Z", -1}, {"1", -1}});
}

// Ctrl+Q on a screen with work asks first; Esc answers "NO" and nothing is
// lost, and while the question is up the screen's keys do nothing.
TEST_F(KeyCommandsTest, CtrlQAsksBeforeWorkIsLost)
{
    FreeEditDepthView* view = open<FreeEditDepthView>(ViewId::ManualPainting);
    ASSERT_NE(view, nullptr);
    press("Ctrl+Q");
    const QList<platform::AlertView*> alerts = platform::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0]->message(), platform::localizedString("WORK_WILL_BE_LOST"));
    // With the question showing, 3 must not move the selection, so the foreground button stays
    // selected.
    press("3");
    EXPECT_TRUE(view->bottomToolbar()->buttonWithTag(FreeEditDepthView::kCmdForeground)->isSelected());
    press("Esc");
    // Esc dismisses the alert through a deferred delete, so those deletes are flushed before the
    // alert list is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().isEmpty());
    EXPECT_EQ(root()->currentWorkView(), view);
}

TEST_F(KeyCommandsTest, EveryToolbarButtonHasATooltip)
{
    FreeEditDepthView* paint = open<FreeEditDepthView>(ViewId::ManualPainting);
    ASSERT_NE(paint, nullptr);
    // Opening the brush-size bar first makes its buttons count as well, hence the higher minimum.
    paint->onCommand(FreeEditDepthView::kCmdBrushSize); // the brush-size bar
    QTest::qWait(50);
    expectTooltips(paint, 10 + 4);

    ASSERT_NE(open<AdvEditDepthView>(ViewId::SmartSelection), nullptr);
    expectTooltips(root()->currentWorkView(), 11);

    EffectView* effect = open<EffectView>(ViewId::Effect);
    ASSERT_NE(effect, nullptr);
    // Each of these commands brings up a different bar, and the tooltips are checked after each
    // one.
    for (int tag : {EffectView::kCmdAperture, EffectView::kCmdFading, EffectView::kCmdFilter, EffectView::kCmdFilter2,
                    EffectView::kCmdShare}) {
        SCOPED_TRACE(tag);
        effect->onCommand(tag);
        QTest::qWait(50);
        expectTooltips(effect, 10);
    }
    testsupport::saveScreenshot(m_controller->window(), QStringLiteral("effect_share_bar"));
}

// The window at whatever scale the run has (QT_SCALE_FACTOR; 1.5125 is what
// a 1366 x 768 work area gets, 2 a 1920 x 1080 one): the grab covers the
// whole 320 x 480 points at that scale, with the bottom bar drawn.
TEST_F(KeyCommandsTest, ScreensGrabWholeAtTheWindowScale)
{
    QWidget* window = m_controller->window();
    // Both grab sizes are derived from the device pixel ratio, so the test holds at any
    // QT_SCALE_FACTOR.
    const qreal scale = window->devicePixelRatioF();
    const QString suffix = QStringLiteral("_at_%1").arg(scale);
    ASSERT_NE(open<TitleView>(ViewId::Home), nullptr);
    // The wait lets the home buttons finish fading in before the grab is taken.
    QTest::qWait(600); // the buttons' fade-in
    const QImage home = QImage(testsupport::saveScreenshot(window, QStringLiteral("home") + suffix));
    EXPECT_EQ(home.size(), QSize(qRound(320 * scale), qRound(480 * scale)));

    ASSERT_NE(open<EffectView>(ViewId::Effect), nullptr);
    QTest::qWait(100);
    const QImage effect = QImage(testsupport::saveScreenshot(window, QStringLiteral("effect") + suffix));
    EXPECT_EQ(effect.size(), QSize(qRound(320 * scale), qRound(480 * scale)));
    // The bottom bar's row of captions and icons: more than one colour.
    const int y = qRound(470 * scale);
    std::set<QRgb> colours;
    for (int x = 0; x < effect.width(); ++x)
        colours.insert(effect.pixel(x, y));
    EXPECT_GT(colours.size(), 3u);
}

} // namespace
