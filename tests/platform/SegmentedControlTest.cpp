/*
 * Tests a row of equal segments that selects on a press or tap and calls its action only when a
 * user's choice changes the selection. Selecting from code, an index out of range, choosing the
 * selected segment again and a press released on another segment call nothing.
 */
#include "platform/SegmentedControl.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWindow>

#include <vector>

using platform::SegmentedControl;

// Two segments, 200 x 28, in a window of their own, clicked through the window.
TEST(SegmentedControlTest, APressSelectsASegmentAndOnlyAChangeCallsTheAction)
{
    QWidget window;
    window.resize(240, 60);
    // Two segments over 200 points make each 100 wide, so segment 1 spans x 100..200 in the
    // control's own coordinates, as checked below.
    auto* control = new SegmentedControl({QStringLiteral("A"), QStringLiteral("B")}, QRect(10, 8, 200, 28), &window);
    std::vector<int> changes;
    control->setValueChangedAction([&](SegmentedControl* c) { changes.push_back(c->selectedSegmentIndex()); });
    EXPECT_EQ(control->selectedSegmentIndex(), -1);
    control->setSelectedSegmentIndex(0);
    EXPECT_TRUE(changes.empty()) << "setting calls no action";
    // An index out of range clears the selection to -1 rather than keeping segment 0.
    control->setSelectedSegmentIndex(5);
    EXPECT_EQ(control->selectedSegmentIndex(), -1) << "an index out of range selects none";
    // Restores segment 0, so the first click below is a change.
    control->setSelectedSegmentIndex(0);
    EXPECT_EQ(control->segmentRect(1), QRectF(100, 0, 100, 28));
    EXPECT_EQ(control->titleForSegmentAtIndex(1), QStringLiteral("B"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The control starts at window x 10, so x 150 is 140 into it (B), x 20 is 10 into it (A), and
    // 230 lies past its right edge at 210; y 20 is 12 points into its 28-point height.
    const struct {
        int x;
        int selected;
        std::vector<int> changes;
    } rows[] = {
        {150, 1, {1}},    // segment B
        {160, 1, {1}},    // B again: no change
        {20, 0, {1, 0}},  // back to A
        {230, 0, {1, 0}}, // outside the control
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x);
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(row.x, 20));
        EXPECT_EQ(control->selectedSegmentIndex(), row.selected);
        EXPECT_EQ(changes, row.changes);
    }
}

TEST(SegmentedControlTest, ATapSelectsAndReportsACodeChangeDoesNotAndAnUnfinishedTapDoesNothing)
{
    platform::SegmentedControl control({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                                       QRect(0, 0, 300, 30));
    control.show();
    std::vector<int> changes;
    control.setValueChangedAction(
        [&changes](platform::SegmentedControl* c) { changes.push_back(c->selectedSegmentIndex()); });
    EXPECT_EQ(control.selectedSegmentIndex(), -1);
    control.setSelectedSegmentIndex(1);
    EXPECT_TRUE(changes.empty());

    // The centre of the third 100-point segment, (250, 15).
    QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(2).center().toPoint());
    EXPECT_EQ(control.selectedSegmentIndex(), 2);
    EXPECT_EQ(changes, std::vector<int>{2});

    // Pressed on A, released on B: no tap.
    QTest::mousePress(&control, Qt::LeftButton, {}, control.segmentRect(0).center().toPoint());
    QTest::mouseRelease(&control, Qt::LeftButton, {}, control.segmentRect(1).center().toPoint());
    EXPECT_EQ(control.selectedSegmentIndex(), 2);
    EXPECT_EQ(changes.size(), 1u);
}
