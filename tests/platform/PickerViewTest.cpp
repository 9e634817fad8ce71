#include "platform/PickerView.h"
#include "platform/SegmentedControl.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vector>

namespace {

class Rows : public platform::PickerViewDelegate {
public:
    int numberOfRowsInPickerView(platform::PickerView*) override { return 10; }
    QString pickerViewTitleForRow(platform::PickerView*, int row) override { return QString::number(row); }
    void pickerViewDidSelectRow(platform::PickerView*, int row) override { selected.push_back(row); }
    std::vector<int> selected;
};

} // namespace

TEST(PickerViewTest, OnlyTheUsersTurnsAreReportedAndTheWheelStopsAtItsEnds)
{
    Rows rows;
    platform::PickerView picker(QPoint(0, 0), 320, &rows);
    picker.show();
    picker.selectRow(4, false);
    EXPECT_EQ(picker.selectedRow(), 4);
    picker.selectRow(99, false);
    EXPECT_EQ(picker.selectedRow(), 9) << "clamped to the last row";
    EXPECT_TRUE(rows.selected.empty()) << "code never reports";

    // A drag down by twelve rows of the nine there are stops at row 0 (the
    // pointer may leave the wheel while dragging).
    QTest::mousePress(&picker, Qt::LeftButton, {}, QPoint(160, 10));
    QTest::mouseMove(&picker, QPoint(160, 100));
    QTest::mouseMove(&picker, QPoint(160, 10 + 12 * picker.rowHeight()));
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, QPoint(160, 10 + 12 * picker.rowHeight()));
    EXPECT_EQ(picker.selectedRow(), 0);
    ASSERT_EQ(rows.selected.size(), 1u);
    EXPECT_EQ(rows.selected.back(), 0);
}

TEST(SegmentedControlTest, ATapSelectsAndReportsACodeChangeDoesNotAndAnUnfinishedTapDoesNothing)
{
    platform::SegmentedControl control({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")},
                                       QRect(0, 0, 300, 30));
    control.show();
    std::vector<int> changes;
    control.setValueChangedHandler([&changes](int index) { changes.push_back(index); });
    EXPECT_EQ(control.selectedSegmentIndex(), -1);
    control.setSelectedSegmentIndex(1);
    EXPECT_TRUE(changes.empty());

    QTest::mouseClick(&control, Qt::LeftButton, {}, control.segmentRect(2).center());
    EXPECT_EQ(control.selectedSegmentIndex(), 2);
    EXPECT_EQ(changes, std::vector<int>{2});

    // Pressed on A, released on B: no tap.
    QTest::mousePress(&control, Qt::LeftButton, {}, control.segmentRect(0).center());
    QTest::mouseRelease(&control, Qt::LeftButton, {}, control.segmentRect(1).center());
    EXPECT_EQ(control.selectedSegmentIndex(), 2);
    EXPECT_EQ(changes.size(), 1u);
}
