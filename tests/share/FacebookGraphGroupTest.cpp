/*
 * Checks the FacebookGraphGroup target picker over a plain 320×480 widget with three fixed
 * targets. It slides in from the right edge and lays out 50-point rows with 270-wide labels. It
 * shrinks a long name's font between 21 and 10 pixels until the name fits, and draws a grey bar
 * over a white table. The tests also check that only the first tap is reported, that slideOut
 * deletes the picker and runs its completion, and that close cancels.
 */
#include "share/FacebookGraphGroup.h"

#include "platform/BarButton.h"

#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTest>

namespace {

struct RecordingDelegate : FacebookGraphGroupDelegate {
    QStringList chosen;
    int cancelled = 0;
    void setGroup(const QString& name, FacebookGraphGroup*) override { chosen << name; }
    void didCanceledController(FacebookGraphGroup*) override { ++cancelled; }
};

// The second field is the name compared against row labels. Row 2's name is long enough to force
// the font to shrink.
const std::vector<services::FacebookTarget> kTargets{
    {"My Wall", "My Wall", "SECRET"},
    {"101", "Hiking club", "OPEN"},
    {"102", "The very long name of a group of people who photograph bridges at night", "CLOSED"},
};

class FacebookGraphGroupTest : public testing::Test {
protected:
    void SetUp() override
    {
        view.resize(320, 480);
        view.show();
        // The picker is created without a parent. slideIn puts it under view, which the first test
        // checks.
        picker = new FacebookGraphGroup(kTargets);
        picker->setDelegate(&delegate);
        picker->slideIn(&view);
    }

    QWidget view;
    QPointer<FacebookGraphGroup> picker;
    RecordingDelegate delegate;
};

TEST_F(FacebookGraphGroupTest, SlidesInFromTheRightThenListsTheTargetsInOrder)
{
    EXPECT_EQ(picker->parentWidget(), &view);
    EXPECT_FALSE(picker->isLoadCompleted());
    // Right after slideIn the picker sits at x 320, entirely off the 320-wide view, and it reports
    // itself not loaded until the slide ends.
    EXPECT_EQ(picker->x(), 320);
    QTRY_VERIFY_WITH_TIMEOUT(picker->isLoadCompleted(), 5000);
    EXPECT_EQ(picker->geometry(), view.rect());
    EXPECT_EQ(picker->titleLabel()->text(), "Post To");

    ASSERT_EQ(picker->rowCount(), 3);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(picker->rowLabel(row)->text().toStdString(), kTargets[std::size_t(row)].name);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(picker->rowAt(row)->geometry(), QRect(0, row * 50, picker->rowAt(row)->width(), 50));
        EXPECT_EQ(picker->rowLabel(row)->geometry(), QRect(25, 15, 270, 22));
    }
    // A short name keeps the full size; a long one shrinks (down to the
    // smallest size) to fit the label.
    EXPECT_EQ(picker->rowLabel(0)->font().pixelSize(), 21);
    const QLabel* longName = picker->rowLabel(2);
    EXPECT_LT(longName->font().pixelSize(), 21);
    EXPECT_GE(longName->font().pixelSize(), 10);
    EXPECT_TRUE(longName->text().startsWith("The very long name"));
    // The width is measured with the label's own font, so the check agrees with whatever size the
    // shrinking settled on.
    EXPECT_LE(QFontMetrics(longName->font()).horizontalAdvance(longName->text()), 270);

    testsupport::saveScreenshot(&view, "facebook-group-picker");
    const QImage shot = view.grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    // The grey bar on top, a white table under it, black text in the first row.
    const QColor bar = shot.pixelColor(QPoint(160, 40) * ratio);
    // Equal red and blue at a lightness below 160 is taken as the grey of the top bar.
    EXPECT_EQ(bar.red(), bar.blue());
    EXPECT_LT(bar.red(), 160);
    EXPECT_EQ(shot.pixelColor(QPoint(300, 44 + 160) * ratio), QColor(Qt::white));
    int dark = 0;
    // Rows start under the 44-point bar, and the label spans x 25–295 and y 15–37 within its row.
    // Counting more than 20 dark pixels shows text was drawn without depending on font rendering.
    for (int y = 44 + 15; y < 44 + 37; ++y)
        for (int x = 25; x < 295; ++x)
            dark += shot.pixelColor(QPoint(x, y) * ratio).lightness() < 80;
    EXPECT_GT(dark, 20);
}

TEST_F(FacebookGraphGroupTest, ATapChoosesItsRowOnceAndSlidingOutDeletesThePicker)
{
    QTRY_VERIFY_WITH_TIMEOUT(picker->isLoadCompleted(), 5000);
    QTest::mouseClick(picker->rowAt(1), Qt::LeftButton);
    // The second tap and the close click come after a choice has been made, and both must be
    // ignored: only Hiking club is reported, with no cancel.
    QTest::mouseClick(picker->rowAt(0), Qt::LeftButton);
    picker->closeButton()->click();
    EXPECT_EQ(delegate.chosen, QStringList{"Hiking club"});
    EXPECT_EQ(delegate.cancelled, 0);

    bool done = false;
    picker->slideOut([&] { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(picker.isNull(), 5000);
    EXPECT_TRUE(done);
}

TEST_F(FacebookGraphGroupTest, CloseCancels)
{
    QTest::mouseClick(picker->closeButton(), Qt::LeftButton);
    EXPECT_EQ(delegate.cancelled, 1);
    EXPECT_TRUE(delegate.chosen.isEmpty());
}

} // namespace
