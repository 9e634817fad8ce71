/*
 * Tests a horizontal slider with images at both ends: where its track lies, how a value maps to a
 * thumb position, and how presses, drags and releases through its window set the value and call
 * its two actions. The fixture records each value the change action and the touch-up-inside action
 * report, so tests can count calls and read the values.
 */
#include "platform/Slider.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <QTest>
#include <QWindow>

using platform::Slider;

namespace {

QPixmap endImage()
{
    QPixmap pixmap(40, 40); // 20 x 20 points
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::gray);
    return pixmap;
}

// A 200 x 30 slider from 0.001 to 0.025 with 20-point end images, in a window
// of its own at (10, 10), driven through the window as a mouse would.
class SliderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(260, 100);
        m_slider = new Slider(QRect(10, 10, 200, 30), &m_window);
        m_slider->setRange(0.001f, 0.025f);
        m_slider->setValue(0.01f);
        m_slider->setMinimumValueImage(endImage());
        m_slider->setMaximumValueImage(endImage());
        m_slider->setValueChangedAction([this](Slider* s) { m_changes.push_back(s->value()); });
        m_slider->setTouchUpInsideAction([this](Slider* s) { m_ups.push_back(s->value()); });
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }
    // Maps a point in the slider's coordinates to the window's, where QTest delivers the events.
    QPoint inWindow(const QPointF& p) const { return m_slider->mapTo(&m_window, p.toPoint()); }

    QWidget m_window;
    Slider* m_slider = nullptr;
    std::vector<float> m_changes;
    std::vector<float> m_ups;
};

} // namespace

TEST_F(SliderTest, TheTrackRunsBetweenTheEndImages)
{
    const QRectF track = m_slider->trackRect();
    // The track is inset 24 points from each end and a further thumb radius, so the thumb's centre
    // at either end of the range sits exactly on the track's ends.
    EXPECT_DOUBLE_EQ(track.left(), 24 + Slider::kThumbRadius);
    EXPECT_DOUBLE_EQ(track.right(), 200 - 24 - Slider::kThumbRadius);
    EXPECT_DOUBLE_EQ(m_slider->thumbCenter(0.001f).x(), track.left());
    EXPECT_DOUBLE_EQ(m_slider->thumbCenter(0.025f).x(), track.right());
    m_slider->setValue(1.0f);
    EXPECT_FLOAT_EQ(m_slider->value(), 0.025f) << "clamped";
    m_slider->setValue(-1.0f);
    EXPECT_FLOAT_EQ(m_slider->value(), 0.001f);
    EXPECT_TRUE(m_changes.empty()) << "setting the value calls no action";
}

// Dragging the thumb keeps the point where it was taken under the pointer;
// lifting within reach is a touch up inside, with the value at that moment.
TEST_F(SliderTest, DragTheThumbAndLetGo)
{
    QWindow* window = m_window.windowHandle();
    const QPointF thumb = m_slider->thumbCenter(0.01f);
    // The thumb is taken 4 points right of its centre, an offset the drag keeps between pointer
    // and thumb.
    const QPointF taken = thumb + QPointF(4, 0);
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow(taken));
    EXPECT_TRUE(m_changes.empty()) << "no jump when the thumb itself is taken";
    EXPECT_TRUE(m_slider->isTracking());
    // With that 4-point offset, the thumb's centre lands on the track's left end, the minimum,
    // although the pointer is 25 points below the thumb.
    QTest::mouseMove(window, inWindow(QPointF(m_slider->trackRect().left() + 4, thumb.y() + 25)));
    EXPECT_FLOAT_EQ(m_slider->value(), 0.001f);
    // Far past the right end, the value clamps to the maximum.
    QTest::mouseMove(window, inWindow(QPointF(400, thumb.y())));
    EXPECT_FLOAT_EQ(m_slider->value(), 0.025f);
    EXPECT_TRUE(m_ups.empty());
    // Released at the slider's right edge and 20 points below the thumb's line, still close enough
    // to count as inside.
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(QPointF(210, thumb.y() + 20)));
    EXPECT_EQ(m_ups, std::vector<float>{0.025f});
    EXPECT_FALSE(m_slider->isTracking());
    EXPECT_GE(m_changes.size(), 2u);
}

TEST_F(SliderTest, APressOnTheTrackMovesTheThumbThereAndLiftingFarAwayIsNoTouchUpInside)
{
    QWindow* window = m_window.windowHandle();
    const QRectF track = m_slider->trackRect();
    // A press on the track away from the thumb jumps there: the middle of 0.001..0.025 is 0.013,
    // and the jump is one change.
    const QPointF middle(track.center().x(), 15);
    QTest::mousePress(window, Qt::LeftButton, {}, inWindow(middle));
    EXPECT_NEAR(m_slider->value(), 0.013f, 1e-4);
    EXPECT_EQ(m_changes.size(), 1u);
    QTest::mouseMove(window, inWindow(middle + QPointF(0, 80)));
    QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(middle + QPointF(0, 80)));
    EXPECT_TRUE(m_ups.empty()) << "lifted 65 points below the slider";
    // Lifting far away leaves the value where the press put it.
    EXPECT_NEAR(m_slider->value(), 0.013f, 1e-4);
}
