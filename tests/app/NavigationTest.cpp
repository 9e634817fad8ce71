// The switching table: every route between the work screens with its isBack
// flag and the animation it runs.
#include "app/MainView.h"
#include "app/MainViewController.h"
#include "tests/app/TestWorkViews.h"

#include <gtest/gtest.h>

#include <QTest>

namespace {

// One row of the switching table: the start screen, the target, the isBack flag passed, and the
// kind, side and duration of the transition expected.
struct Route {
    const char* name;
    ViewId from, to;
    bool isBack;
    MainView::Transition::Kind kind;
    bool fromLeft;
    double duration;
};

using K = MainView::Transition;

// gtest uses this to print a Route parameter in failure messages as numeric ids instead of raw
// bytes.
void PrintTo(const Route& r, std::ostream* os)
{
    *os << static_cast<int>(r.from) << " -> " << static_cast<int>(r.to);
}

// Push routes last 0.4 and flips 1.0; fromLeft is true for every isBack route and for the flip
// from smart selection to painting.
const Route kRoutes[] = {
    {"HomeToPainting", ViewId::Home, ViewId::ManualPainting, false, K::Push, false, 0.4},
    {"HomeToSmartSelection", ViewId::Home, ViewId::SmartSelection, false, K::Push, false, 0.4},
    {"HomeToPairAlignment", ViewId::Home, ViewId::PairAlignment, false, K::Push, false, 0.4},
    {"PairAlignmentBackHome", ViewId::PairAlignment, ViewId::Home, true, K::Push, true, 0.4},
    {"PairAlignmentToPainting", ViewId::PairAlignment, ViewId::ManualPainting, false, K::Push, false, 0.4},
    {"PaintingToEffect", ViewId::ManualPainting, ViewId::Effect, false, K::Push, false, 0.4},
    {"PaintingBackHome", ViewId::ManualPainting, ViewId::Home, true, K::Push, true, 0.4},
    {"PaintingToSmartSelection", ViewId::ManualPainting, ViewId::SmartSelection, false, K::Flip, false, 1.0},
    {"SmartSelectionToEffect", ViewId::SmartSelection, ViewId::Effect, false, K::Push, false, 0.4},
    {"SmartSelectionToPainting", ViewId::SmartSelection, ViewId::ManualPainting, false, K::Flip, true, 1.0},
    {"SmartSelectionBackHome", ViewId::SmartSelection, ViewId::Home, true, K::Push, true, 0.4},
    {"EffectBackToSmartSelection", ViewId::Effect, ViewId::SmartSelection, true, K::Push, true, 0.4},
    {"EffectBackToPainting", ViewId::Effect, ViewId::ManualPainting, true, K::Push, true, 0.4},
    {"EffectHome", ViewId::Effect, ViewId::Home, true, K::Push, true, 0.4},
};

} // namespace

class NavigationTest : public ::testing::TestWithParam<Route> {
protected:
    void SetUp() override { registerTestWorkViews(); }
};

TEST_P(NavigationTest, SwitchesWithItsFlagAndAnimation)
{
    const Route& r = GetParam();
    MainView root(QRect(0, 0, 320, 480), nullptr);
    // The start screen is reached with the opposite flag, so the flag checked below can only come
    // from the switch under test.
    root.selectWorkView(r.from, !r.isBack);
    // Ends any animation of the start, so only the second switch's transition is running when it
    // is checked.
    root.finishTransition();
    auto* before = dynamic_cast<TestWorkView*>(root.currentWorkView());
    ASSERT_NE(before, nullptr);

    // Not followed by finishTransition, so the transition is inspected while it runs.
    root.selectWorkView(r.to, r.isBack);
    auto* after = dynamic_cast<TestWorkView*>(root.currentWorkView());
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->id(), r.to);
    EXPECT_EQ(root.currentViewId(), r.to);
    EXPECT_EQ(root.isViewChangedByBackButton(), r.isBack);
    const MainView::Transition t = root.lastTransition();
    EXPECT_EQ(t.kind, r.kind);
    EXPECT_EQ(t.fromLeft, r.fromLeft);
    EXPECT_DOUBLE_EQ(t.duration, r.duration);
    EXPECT_TRUE(root.isTransitionRunning());
    EXPECT_EQ(after->animationsFinished(), 0);
    root.finishTransition();
    EXPECT_EQ(after->animationsFinished(), 1);
    EXPECT_EQ(before->animationsFinished(), 0) << "the leaving screen is told nothing";
}

INSTANTIATE_TEST_SUITE_P(Routes, NavigationTest, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<Route>& info) { return std::string(info.param.name); });

TEST(LaunchTest, TheControllerOpensTheHomeScreenWithoutAnimation)
{
    registerTestWorkViews();
    // After construction the controller already has its window and root view, with Home selected.
    MainViewController controller;
    MainView* root = controller.view();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->viewController(), &controller);
    EXPECT_EQ(root->parentWidget(), controller.window());
    EXPECT_EQ(root->geometry(), QRect(0, 0, 320, 480));
    EXPECT_EQ(controller.window()->size(), QSize(320, 480));
    EXPECT_EQ(root->currentViewId(), ViewId::Home);
    EXPECT_FALSE(root->isViewChangedByBackButton());
    EXPECT_EQ(root->lastTransition().kind, MainView::Transition::None);
    EXPECT_FALSE(root->isTransitionRunning());
    auto* home = dynamic_cast<TestWorkView*>(root->currentWorkView());
    ASSERT_NE(home, nullptr);
    // Gives any animation timer time to fire; the launch screen must still report none finished.
    QTest::qWait(20);
    EXPECT_EQ(home->animationsFinished(), 0);
}

TEST(LaunchTest, AModalScreenCoversTheWindowUntilDismissed)
{
    // Registers the test screen for Home only, the one the controller opens.
    registerTestWorkViews({ViewId::Home});
    MainViewController controller;
    controller.window()->show();
    // QPointer lets the test see the modal widget deleted after dismissal without touching freed
    // memory.
    QPointer<QWidget> modal = new QWidget;
    controller.presentModalViewController(modal, true);
    EXPECT_EQ(controller.modalViewController(), modal);
    EXPECT_EQ(modal->parentWidget(), controller.window());
    // The animated presentation ends with the modal filling the whole 320 x 480 window.
    QTRY_COMPARE_WITH_TIMEOUT(modal->geometry(), QRect(0, 0, 320, 480), 2000);
    controller.dismissModalViewControllerAnimated(true);
    // The controller forgets the modal at once, but the widget itself is deleted later, hence the
    // wait.
    EXPECT_EQ(controller.modalViewController(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(modal.isNull(), 2000);
}
