/*
 * Tests for ZoomingScrollView, driven through TestScrollView, which counts each offer of touches
 * and answers it from two flags, and through RecordingContent, which logs every touch callback it
 * receives. SetUp builds a 320x480 window holding a 320x400 view whose content is also 320x400,
 * zoomable from 1 to 4. Each test first picks drawing or pan settings. It then sends mouse, touch
 * or wheel events with QTest and checks the content's log, the zoom scale and the content offset.
 * Mouse presses are expected to reach the content as one-touch sets, just as single touches do.
 */
#include "platform/ZoomingScrollView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointingDevice>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

using platform::TouchEvent;
using platform::TouchSet;
using platform::ZoomingScrollView;

namespace {

// A content view that records what reaches it, as "began:1" (touches in the
// call) and the content points of the first touch.
class RecordingContent : public QWidget, public platform::TouchResponder {
public:
    // The owner turns each touch into content coordinates, so recorded points stay comparable
    // whatever the zoom and offset are.
    explicit RecordingContent(ZoomingScrollView* owner) : m_owner(owner) {}
    void touchesBegan(const TouchSet& t, const TouchEvent&) override { record("began", t); }
    void touchesMoved(const TouchSet& t, const TouchEvent&) override { record("moved", t); }
    void touchesEnded(const TouchSet& t, const TouchEvent&) override { record("ended", t); }
    void touchesCancelled(const TouchSet& t, const TouchEvent&) override { record("cancelled", t); }

    // One entry per callback, such as "moved:1", so a test can compare the whole sequence at once;
    // points and tapCounts run parallel to it, entry for entry.
    std::vector<std::string> calls;
    std::vector<QPointF> points;
    std::vector<int> tapCounts;

private:
    void record(const char* what, const TouchSet& t)
    {
        calls.push_back(std::string(what) + ":" + std::to_string(t.size()));
        // Only the first touch of a set is recorded, so for a two-finger set the point and tap
        // count belong to one finger.
        points.push_back(m_owner->contentPoint(t.front()));
        tapCounts.push_back(t.front().tapCount);
    }
    ZoomingScrollView* m_owner;
};

class TestScrollView : public ZoomingScrollView {
public:
    using ZoomingScrollView::ZoomingScrollView;
    bool shouldBegin = true;
    bool shouldCancel = true;
    int offers = 0;
    int lastOfferTapCount = 0;

protected:
    // Every offer is counted and its tap count kept, even when refused, so tests can see offers
    // that give the content nothing; the returned flag decides whether the content gets the
    // touches.
    bool touchesShouldBegin(const TouchSet& touches, const TouchEvent&, QWidget*) override
    {
        ++offers;
        lastOfferTapCount = touches.front().tapCount;
        return shouldBegin;
    }
    // The flag decides whether a starting pan may take touches the content already holds; when
    // false, the content is expected to keep them and end normally.
    bool touchesShouldCancelInContentView(QWidget*) override { return shouldCancel; }
};

class ZoomingScrollViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(320, 480);
        // The view sits 40 px down the window, so touch events name the view as their widget and
        // give view-local points.
        view = new TestScrollView(window.get());
        view->setGeometry(0, 40, 320, 400);
        content = new RecordingContent(view);
        view->setMinimumZoomScale(1.0);
        view->setMaximumZoomScale(4.0);
        // The content is exactly the view's size, so at scale 1 there is nothing to scroll and
        // every offset clamps to (0, 0).
        view->setContentView(content, QSizeF(320, 400));
        window->show();
        // Events are only delivered reliably to a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Drawing-tool settings: content touches at once, two fingers to pan.
    void drawingMode()
    {
        view->setDelaysContentTouches(false);
        view->setPanMinimumNumberOfTouches(2);
    }
    // Pan-and-zoom settings: touches held back, one finger pans.
    void panMode()
    {
        view->setDelaysContentTouches(true);
        view->setPanMinimumNumberOfTouches(1);
    }

    static QPointingDevice* touchDevice()
    {
        // Created once and reused by every test, because each call to createTouchDevice registers
        // another device.
        static QPointingDevice* device = QTest::createTouchDevice();
        return device;
    }

    std::unique_ptr<QWidget> window;
    TestScrollView* view = nullptr;
    RecordingContent* content = nullptr;
};

} // namespace

TEST_F(ZoomingScrollViewTest, ZoomKeepsContentPointsAndClampsScaleAndOffset)
{
    // At scale 1 with offset (0, 0), view and content points coincide.
    EXPECT_DOUBLE_EQ(view->contentPointFromView(QPointF(100, 50)).x(), 100);
    // Fitting a 2 px rectangle into 320 px would need scale 160, so the scale clamps to 4; the
    // offset centres (100, 50) at view centre (160, 200): (100*4-160, 50*4-200) = (240, 0).
    view->zoomToRect(QRectF(99, 49, 2, 2), false);
    // As far in as allowed, centred on the rectangle's centre.
    EXPECT_DOUBLE_EQ(view->zoomScale(), 4.0);
    EXPECT_EQ(view->contentOffset(), QPointF(100 * 4 - 160, 50 * 4 - 200));
    const QPointF centre = view->contentPointFromView(QPointF(160, 200));
    EXPECT_NEAR(centre.x(), 100, 0.3);
    EXPECT_NEAR(centre.y(), 50, 0.3);
    EXPECT_EQ(content->size(), QSize(1280, 1600));

    // Scales outside 1..4 clamp rather than fail.
    view->setZoomScale(9.0, false);
    EXPECT_DOUBLE_EQ(view->zoomScale(), 4.0);
    view->setContentOffset(QPointF(5000, -20));
    // At scale 4 the content is 1280 wide, so x clamps to 1280-320 = 960 and the negative y to 0.
    EXPECT_EQ(view->contentOffset(), QPointF(1280 - 320, 0));
    view->setZoomScale(0.2, false);
    EXPECT_DOUBLE_EQ(view->zoomScale(), 1.0);
    // Back at scale 1 the content fits the view again, so the offset has to return to (0, 0).
    EXPECT_EQ(view->contentOffset(), QPointF(0, 0));
}

TEST_F(ZoomingScrollViewTest, AnimatedZoomEndsAtTheTarget)
{
    view->setZoomScale(3.0, true);
    // An animated zoom reports itself as animating at once; the polling wait runs the event loop
    // until it settles.
    EXPECT_TRUE(view->isAnimating());
    QTRY_VERIFY_WITH_TIMEOUT(!view->isAnimating(), 2000);
    EXPECT_DOUBLE_EQ(view->zoomScale(), 3.0);
}

TEST_F(ZoomingScrollViewTest, OneFingerDrawsButNeverPansInDrawingMode)
{
    // In drawing mode touches are not held back and one finger is below the two-finger pan
    // minimum, so the content gets the whole stroke and nothing scrolls.
    drawingMode();
    QTest::mousePress(content, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseMove(content, QPoint(150, 120));
    QTest::mouseMove(content, QPoint(200, 200));
    QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(200, 200));
    EXPECT_EQ(content->calls, (std::vector<std::string>{"began:1", "moved:1", "moved:1", "ended:1"}));
    // At scale 1 and offset 0, content widget coordinates equal content points.
    EXPECT_EQ(content->points.front(), QPointF(50, 50));
    EXPECT_EQ(view->contentOffset(), QPointF(0, 0));
}

TEST_F(ZoomingScrollViewTest, SecondFingerCancelsTheContentAndPans)
{
    drawingMode();
    // At scale 2 the content is 640x800, so the offset (100, 100) lies within the limits (320,
    // 400).
    view->setZoomScale(2.0, false);
    view->setContentOffset(QPointF(100, 100));
    QTest::touchEvent(window.get(), touchDevice()).press(0, QPoint(100, 100), view);
    QTest::touchEvent(window.get(), touchDevice()).move(0, QPoint(110, 110), view);
    // The second finger meets the two-finger minimum, so the content's single touch is cancelled;
    // shouldCancel is true here.
    QTest::touchEvent(window.get(), touchDevice()).stationary(0).press(1, QPoint(160, 100), view);
    EXPECT_EQ(content->calls, (std::vector<std::string>{"began:1", "moved:1", "cancelled:1"}));
    // Both fingers move by (-30, -20): the content follows them.
    QTest::touchEvent(window.get(), touchDevice()).move(0, QPoint(80, 90), view).move(1, QPoint(130, 80), view);
    QTest::touchEvent(window.get(), touchDevice()).release(0, QPoint(80, 90), view).release(1, QPoint(130, 80), view);
    // Once cancelled, the content hears nothing more of this gesture.
    EXPECT_EQ(content->calls.size(), 3u);
    EXPECT_NEAR(view->zoomScale(), 2.0, 1e-9);
    EXPECT_NEAR(view->contentOffset().x(), 130, 1e-6);
    EXPECT_NEAR(view->contentOffset().y(), 120, 1e-6);
}

TEST_F(ZoomingScrollViewTest, PinchZoomsAroundTheFingers)
{
    drawingMode();
    // Both fingers land in one event, so the content is expected to get nothing at all.
    QTest::touchEvent(window.get(), touchDevice()).press(0, QPoint(100, 200), view).press(1, QPoint(140, 200), view);
    // The finger spread goes from 40 to 80 px, so the scale doubles from 1 to 2.
    QTest::touchEvent(window.get(), touchDevice()).move(0, QPoint(80, 200), view).move(1, QPoint(160, 200), view);
    QTest::touchEvent(window.get(), touchDevice()).release(0, QPoint(80, 200), view).release(1, QPoint(160, 200), view);
    EXPECT_TRUE(content->calls.empty());
    EXPECT_NEAR(view->zoomScale(), 2.0, 1e-9);
    // The content point under the fingers' centre (120, 200) stays there.
    EXPECT_NEAR(view->contentPointFromView(QPointF(120, 200)).x(), 120, 0.5);
}

TEST_F(ZoomingScrollViewTest, ContentThatRefusesCancellationKeepsItsTouches)
{
    drawingMode();
    // The second finger arrives, but since the content refuses cancellation it keeps finger 0 and
    // sees its move and end, each as a one-touch set.
    view->shouldCancel = false;
    QTest::touchEvent(window.get(), touchDevice()).press(0, QPoint(100, 100), view);
    QTest::touchEvent(window.get(), touchDevice()).stationary(0).press(1, QPoint(160, 100), view);
    QTest::touchEvent(window.get(), touchDevice()).move(0, QPoint(120, 100), view).stationary(1);
    QTest::touchEvent(window.get(), touchDevice())
        .release(0, QPoint(120, 100), view)
        .release(1, QPoint(160, 100), view);
    EXPECT_EQ(content->calls, (std::vector<std::string>{"began:1", "moved:1", "ended:1"}));
}

TEST_F(ZoomingScrollViewTest, DelayedTouchesMakeAQuickDragAPanAndATapATap)
{
    panMode();
    // At scale 2 the offset (0, 0) leaves room to pan in both directions.
    view->setZoomScale(2.0, false);
    view->setContentOffset(QPointF(0, 0));
    QTest::mousePress(content, Qt::LeftButton, {}, QPoint(200, 200));
    // The drag of (-50, -20) ends before the delay, so it becomes a pan to offset (50, 20) and the
    // content is never told.
    QTest::mouseMove(content, QPoint(150, 180));
    QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(150, 180));
    EXPECT_TRUE(content->calls.empty());
    EXPECT_EQ(view->contentOffset(), QPointF(50, 20));

    // A tap is handed over when the finger lifts, before the delay ran out.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(60, 70));
    EXPECT_EQ(content->calls, (std::vector<std::string>{"began:1", "ended:1"}));
    EXPECT_NEAR(content->points.front().x(), (60 + 50) / 2.0, 0.5);
    EXPECT_NEAR(content->points.front().y(), (70 + 20) / 2.0, 0.5);
}

TEST_F(ZoomingScrollViewTest, HeldTouchReachesTheContentAfterTheDelayAndIsCancelledByAPan)
{
    panMode();
    view->setZoomScale(2.0, false);
    view->setContentOffset(QPointF(0, 0));
    QTest::mousePress(content, Qt::LeftButton, {}, QPoint(100, 100));
    // The press is held until the delay runs out and began:1 arrives; the polling wait gives up
    // after two seconds.
    QTRY_COMPARE_WITH_TIMEOUT(content->calls.size(), 1u, 2000);
    // A 40 px move left now starts a pan, which cancels the delivered touch and moves the offset
    // to (40, 0).
    QTest::mouseMove(content, QPoint(60, 100));
    QTest::mouseRelease(content, Qt::LeftButton, {}, QPoint(60, 100));
    EXPECT_EQ(content->calls, (std::vector<std::string>{"began:1", "cancelled:1"}));
    EXPECT_EQ(view->contentOffset(), QPointF(40, 0));
}

TEST_F(ZoomingScrollViewTest, RefusedOfferGivesTheContentNothing)
{
    panMode();
    // A refused offer is still made exactly once, and the content gets neither began nor ended.
    view->shouldBegin = false;
    QTest::mouseClick(content, Qt::LeftButton, {}, QPoint(60, 70));
    EXPECT_EQ(view->offers, 1);
    EXPECT_TRUE(content->calls.empty());
}

TEST_F(ZoomingScrollViewTest, DoubleClickAndQuickSecondTouchAreDoubleTaps)
{
    drawingMode();
    // Refusing every offer leaves the offers themselves as the only record, and lastOfferTapCount
    // reads the tap count from them.
    view->shouldBegin = false;
    QTest::mouseDClick(content, Qt::LeftButton, {}, QPoint(60, 70));
    EXPECT_EQ(view->lastOfferTapCount, 2);

    QTest::touchEvent(window.get(), touchDevice()).press(0, QPoint(30, 30), view);
    QTest::touchEvent(window.get(), touchDevice()).release(0, QPoint(30, 30), view);
    EXPECT_EQ(view->lastOfferTapCount, 1);
    // A second press within a few pixels of the first tap is expected to count as tap 2.
    QTest::touchEvent(window.get(), touchDevice()).press(0, QPoint(32, 31), view);
    EXPECT_EQ(view->lastOfferTapCount, 2);
    QTest::touchEvent(window.get(), touchDevice()).release(0, QPoint(32, 31), view);
    // A third tap starts counting again.
    QTest::touchEvent(window.get(), touchDevice()).press(0, QPoint(32, 31), view);
    EXPECT_EQ(view->lastOfferTapCount, 1);
    QTest::touchEvent(window.get(), touchDevice()).release(0, QPoint(32, 31), view);
}

TEST_F(ZoomingScrollViewTest, ModifierDragPansAndCtrlWheelZoomsOnTheDesktop)
{
    drawingMode();
    view->setZoomScale(2.0, false);
    view->setContentOffset(QPointF(0, 0));
    // Shift turns a one-button drag into a pan even in drawing mode: (-30, -10) gives offset (30,
    // 10), and the content gets nothing.
    QTest::mousePress(content, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 200));
    QTest::mouseMove(content, QPoint(170, 190));
    QTest::mouseRelease(content, Qt::LeftButton, Qt::ShiftModifier, QPoint(170, 190));
    EXPECT_TRUE(content->calls.empty());
    EXPECT_EQ(view->contentOffset(), QPointF(30, 10));

    const QPointF at(100, 100);
    const QPointF under = view->contentPointFromView(at);
    // With Control held, this angle delta is expected to take the scale from 2 to 4 while keeping
    // the content point under (100, 100) in place.
    QWheelEvent zoomIn(at, view->mapToGlobal(at), QPoint(), QPoint(0, 480), Qt::NoButton, Qt::ControlModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &zoomIn);
    EXPECT_NEAR(view->zoomScale(), 4.0, 1e-9);
    EXPECT_NEAR(view->contentPointFromView(at).x(), under.x(), 0.5);
    EXPECT_NEAR(view->contentPointFromView(at).y(), under.y(), 0.5);

    const QPointF offset = view->contentOffset();
    // Without modifiers the offset moves by the pixel delta: -30 scrolls down by 30, rather than
    // by the -90 angle delta.
    QWheelEvent scroll(at, view->mapToGlobal(at), QPoint(0, -30), QPoint(0, -90), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &scroll);
    EXPECT_EQ(view->contentOffset(), offset + QPointF(0, 30));
}

TEST_F(ZoomingScrollViewTest, TouchOutsideTheContentIsNeverOffered)
{
    drawingMode();
    // The content shrinks to 100x100, so the click at (250, 300) lands outside it and no offer is
    // made.
    view->setContentView(content, QSizeF(100, 100));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(250, 300));
    EXPECT_EQ(view->offers, 0);
    EXPECT_TRUE(content->calls.empty());
}
