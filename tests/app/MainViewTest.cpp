/*
 * Exercises the root view that holds one work screen at a time, using test screens that log their
 * creation, destruction and finished animations. Each test drives selectWorkView, or go, which
 * also calls finishTransition. It then reads the current id, the screen, the last transition, the
 * shared AppData and the watershed stroke container. The screen being left is hidden at once but
 * deleted later, so tests that count screens or destructions first call flushDeletes. The fixture
 * re-registers the test screens and clears their log before each test, so every count starts at
 * zero.
 */
#include "app/MainView.h"

#include "app/AppData.h"
#include "app/StrokeContainer.h"
#include "tests/app/TestWorkViews.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

namespace {

// Appends a two-point stroke straight to the container, so the stroke count rises by exactly one
// and a later size of 0 can only come from the view clearing it.
void addStroke(StrokeContainer* strokes)
{
    auto stroke = std::make_unique<Stroke>();
    stroke->points = {{1, 2}, {3, 4}};
    stroke->color = 255;
    stroke->brushSize = 10;
    strokes->m_strokes.push_back(std::move(stroke));
}

TestWorkView* current(MainView& root)
{
    // Null when there is no screen or it is not a TestWorkView, which is why tests assert on it
    // before using it.
    return dynamic_cast<TestWorkView*>(root.currentWorkView());
}

// The screens under the root view (WorkView has no meta-object: by C++ type).
int workViewCount(const MainView& root)
{
    int n = 0;
    // A screen that is hidden but still waiting for deletion is a child too, so the count only
    // drops to 1 after flushDeletes.
    for (QObject* child : root.children())
        n += dynamic_cast<WorkView*>(child) != nullptr;
    return n;
}

// Runs the event loop until the deferred deletions are done.
void flushDeletes()
{
    // Delivers the pending deleteLater events first, then lets the loop handle whatever else is
    // posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class MainViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerTestWorkViews();
        // Resets the shared creation and destruction counters so each test sees only its own
        // screens.
        testWorkViewLog() = {};
    }
    // Switches and lets any animation end at once.
    void go(ViewId id, bool isBack)
    {
        m_root.selectWorkView(id, isBack);
        // Without this a push would still be animating, and the next switch would end it early,
        // which changes what a test measures.
        m_root.finishTransition();
    }
    // Every screen is expected to take this 320 x 480 rectangle as its geometry.
    MainView m_root{QRect(0, 0, 320, 480), nullptr};
};

TEST_F(MainViewTest, StartsWithNoScreenAndTheInitialValues)
{
    EXPECT_EQ(m_root.currentViewId(), ViewId::None);
    EXPECT_EQ(m_root.currentWorkView(), nullptr);
    EXPECT_EQ(m_root.getLastEditViewId(), ViewId::Home);
    EXPECT_FALSE(m_root.isViewChangedByBackButton());
    ASSERT_NE(m_root.getWatershedStrokeContainer(), nullptr);
    EXPECT_TRUE(m_root.getWatershedStrokeContainer()->m_strokes.empty());
    EXPECT_EQ(m_root.viewController(), nullptr);
}

TEST_F(MainViewTest, TheFirstSwitchShowsTheScreenWithoutAnimation)
{
    m_root.selectWorkView(ViewId::Home, false);
    EXPECT_EQ(m_root.currentViewId(), ViewId::Home);
    ASSERT_NE(current(m_root), nullptr);
    EXPECT_EQ(current(m_root)->id(), ViewId::Home);
    EXPECT_EQ(current(m_root)->parentWidget(), &m_root);
    EXPECT_EQ(current(m_root)->geometry(), QRect(0, 0, 320, 480));
    EXPECT_FALSE(current(m_root)->isHidden());
    EXPECT_EQ(m_root.lastTransition().kind, MainView::Transition::None);
    EXPECT_FALSE(m_root.isTransitionRunning());
    // Waits long enough for a stray animation timer to fire; the first screen must still report no
    // finished animation.
    QTest::qWait(50);
    EXPECT_EQ(current(m_root)->animationsFinished(), 0);
}

TEST_F(MainViewTest, APushEndsWithOnInitialAnimationFinishedOnTheNewScreenOnly)
{
    go(ViewId::Home, false);
    TestWorkView* home = current(m_root);
    m_root.selectWorkView(ViewId::ManualPainting, false);
    TestWorkView* painting = current(m_root);
    ASSERT_NE(painting, home);
    // The new screen is in place for logic at once; the animation is only drawn.
    EXPECT_EQ(m_root.currentViewId(), ViewId::ManualPainting);
    EXPECT_FALSE(painting->isHidden());
    EXPECT_TRUE(m_root.isTransitionRunning());
    EXPECT_EQ(painting->animationsFinished(), 0);
    // Lets the real animation run, for up to 2 s, instead of forcing it with finishTransition, so
    // the count comes from the animation's own end.
    QTRY_VERIFY_WITH_TIMEOUT(!m_root.isTransitionRunning(), 2000);
    EXPECT_EQ(painting->animationsFinished(), 1);
    flushDeletes();
    EXPECT_EQ(testWorkViewLog().destroyed[ViewId::Home], 1);
}

TEST_F(MainViewTest, TheOldScreenIsDeletedLaterSoItMayAskForTheSwitchItself)
{
    go(ViewId::Home, false);
    QPointer<WorkView> home = m_root.currentWorkView();
    go(ViewId::ManualPainting, false);
    // Still alive after the transition: deletion is deferred, so the old screen may still be
    // running the code that asked for this switch.
    ASSERT_FALSE(home.isNull());
    EXPECT_TRUE(home->isHidden());
    flushDeletes();
    EXPECT_TRUE(home.isNull());
    EXPECT_EQ(workViewCount(m_root), 1);
}

TEST_F(MainViewTest, EveryReturnHomeStartsANewEmptyDocument)
{
    go(ViewId::Home, false);
    AppData* first = m_root.getAppData();
    ASSERT_NE(first, nullptr);
    // Sets every field away from its default, so the comparison with a default-constructed AppData
    // below can only pass on a new document.
    first->m_blurType = kMotionBlur;
    first->m_blurStrength = 0.02f;
    first->m_sidesOrAngle = 6;
    first->m_filter = 9;
    first->m_focusDepth = 7;
    first->m_fadingMode = kNaturalFading;
    first->m_width = 400;
    go(ViewId::ManualPainting, false);
    go(ViewId::Effect, false);
    EXPECT_EQ(m_root.getAppData(), first) << "only the home screen replaces the document";
    go(ViewId::Home, true);
    const AppData fresh;
    AppData* second = m_root.getAppData();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->m_blurType, fresh.m_blurType);
    EXPECT_EQ(second->m_blurStrength, fresh.m_blurStrength);
    EXPECT_EQ(second->m_sidesOrAngle, fresh.m_sidesOrAngle);
    EXPECT_EQ(second->m_filter, fresh.m_filter);
    EXPECT_EQ(second->m_focusDepth, fresh.m_focusDepth);
    EXPECT_EQ(second->m_fadingMode, fresh.m_fadingMode);
    EXPECT_EQ(second->m_width, 0);
    // The new home screen is handed the new document, not the one it replaced.
    EXPECT_EQ(current(m_root)->document(), second);
    // The effect screen read its own (old) document in its teardown.
    flushDeletes();
    EXPECT_EQ(testWorkViewLog().destroyed[ViewId::Effect], 1);
}

TEST_F(MainViewTest, StrokesStayForSmartSelectionAndEffectAndGoOtherwise)
{
    struct Case {
        ViewId from, to;
        bool kept;
    } cases[] = {
        {ViewId::Effect, ViewId::SmartSelection, true},  {ViewId::ManualPainting, ViewId::SmartSelection, true},
        {ViewId::SmartSelection, ViewId::Effect, true},  {ViewId::SmartSelection, ViewId::ManualPainting, false},
        {ViewId::Effect, ViewId::ManualPainting, false}, {ViewId::SmartSelection, ViewId::PairAlignment, false},
        {ViewId::SmartSelection, ViewId::Home, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(c.from) << " -> " << static_cast<int>(c.to));
        // The stroke is added after arriving at from, since that switch may itself clear the
        // container; before is read after adding, so strokes left by an earlier case do not
        // matter.
        go(c.from, false);
        addStroke(m_root.getWatershedStrokeContainer());
        const size_t before = m_root.getWatershedStrokeContainer()->m_strokes.size();
        go(c.to, false);
        EXPECT_EQ(m_root.getWatershedStrokeContainer()->m_strokes.size(), c.kept ? before : 0u);
    }
}

TEST_F(MainViewTest, TheLastEditViewIsTheLastPaintingOrSmartSelectionShown)
{
    go(ViewId::Home, false);
    EXPECT_EQ(m_root.getLastEditViewId(), ViewId::Home);
    go(ViewId::SmartSelection, false);
    go(ViewId::Effect, false);
    // Each check follows a switch to the effect screen and expects the screen it was entered from,
    // here SmartSelection.
    EXPECT_EQ(m_root.getLastEditViewId(), ViewId::SmartSelection);
    go(ViewId::SmartSelection, true);
    go(ViewId::ManualPainting, false);
    go(ViewId::Effect, false);
    EXPECT_EQ(m_root.getLastEditViewId(), ViewId::ManualPainting);
    go(ViewId::Home, true);
    EXPECT_EQ(m_root.getLastEditViewId(), ViewId::ManualPainting) << "home does not reset it";
    // A photo that goes straight to the effect screen has had no editor.
    go(ViewId::SmartSelection, false);
    go(ViewId::Home, true);
    go(ViewId::Effect, false);
    // With home shown last, entering the effect screen gives Home, although the earlier return
    // home had left ManualPainting in place.
    EXPECT_EQ(m_root.getLastEditViewId(), ViewId::Home);
}

TEST_F(MainViewTest, AnIdWithoutAScreenChangesNothing)
{
    // Registers PairAlignment with nullptr, so that id, like the unregistered None, 6 and -1
    // below, has no screen to switch to.
    MainView::registerWorkView(ViewId::PairAlignment, nullptr);
    go(ViewId::Home, false);
    WorkView* home = m_root.currentWorkView();
    AppData* doc = m_root.getAppData();
    addStroke(m_root.getWatershedStrokeContainer());
    for (ViewId id : {ViewId::PairAlignment, ViewId::None, ViewId(6), ViewId(-1)}) {
        // isBack is true, so the test also shows that a refused switch leaves the back-button flag
        // false.
        m_root.selectWorkView(id, true);
        EXPECT_EQ(m_root.currentViewId(), ViewId::Home);
        EXPECT_EQ(m_root.currentWorkView(), home);
        EXPECT_FALSE(home->isHidden());
        EXPECT_EQ(m_root.getAppData(), doc);
        EXPECT_FALSE(m_root.isViewChangedByBackButton());
        EXPECT_EQ(m_root.getWatershedStrokeContainer()->m_strokes.size(), 1u);
    }
}

TEST_F(MainViewTest, ASwitchDuringATransitionEndsItFirst)
{
    go(ViewId::Home, false);
    m_root.selectWorkView(ViewId::ManualPainting, false);
    TestWorkView* painting = current(m_root);
    ASSERT_TRUE(m_root.isTransitionRunning());
    // A second switch while the push still runs: the painting screen's animation is reported
    // finished before the new Flip starts.
    m_root.selectWorkView(ViewId::SmartSelection, false);
    TestWorkView* smart = current(m_root);
    EXPECT_EQ(painting->animationsFinished(), 1);
    EXPECT_EQ(m_root.lastTransition().kind, MainView::Transition::Flip);
    m_root.finishTransition();
    EXPECT_EQ(smart->animationsFinished(), 1);
    flushDeletes();
    // Both the home and painting screens are gone, leaving only the smart selection screen.
    EXPECT_EQ(workViewCount(m_root), 1);
}

TEST_F(MainViewTest, DestroyingTheRootViewDestroysItsScreens)
{
    {
        MainView root(QRect(0, 0, 320, 480), nullptr);
        root.selectWorkView(ViewId::Home, false);
        root.selectWorkView(ViewId::ManualPainting, false); // still animating, the home screen not yet deleted
    }
    // Equal counts show that the home screen, hidden and waiting for deferred deletion, is
    // destroyed with its parent rather than left behind.
    EXPECT_EQ(testWorkViewLog().created[ViewId::Home], testWorkViewLog().destroyed[ViewId::Home]);
    EXPECT_EQ(testWorkViewLog().created[ViewId::ManualPainting], testWorkViewLog().destroyed[ViewId::ManualPainting]);
}
