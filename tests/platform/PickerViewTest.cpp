/*
 * Tests a picker wheel of ten numbered rows through a delegate that records each row the picker
 * reports as selected. Selecting from code clamps the row and reports nothing, while a real drag
 * reports the row the wheel settles on.
 */
#include "platform/PickerView.h"

#include <gtest/gtest.h>

#include <QTest>

#include <vector>

namespace {

// Ten rows titled by their own index; selected keeps every reported row in order, so the test can
// check both how many reports came and which row.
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
    // The wheel starts at row 9 after the clamp, and a pull of twelve row heights would reach -3,
    // so the wheel stops at row 0 and reports it once, on release.
    QTest::mouseMove(&picker, QPoint(160, 10 + 12 * picker.rowHeight()));
    QTest::mouseRelease(&picker, Qt::LeftButton, {}, QPoint(160, 10 + 12 * picker.rowHeight()));
    EXPECT_EQ(picker.selectedRow(), 0);
    ASSERT_EQ(rows.selected.size(), 1u);
    EXPECT_EQ(rows.selected.back(), 0);
}
