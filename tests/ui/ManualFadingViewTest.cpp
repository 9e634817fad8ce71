#include "ui/ManualFadingView.h"

#include "Effector/Fading.h"
#include "editing/CanvasChildView.h"
#include "editing/CanvasView.h"
#include "platform/Label.h"
#include "platform/StringTable.h"
#include "tests/support/Screenshot.h"
#include "tests/ui/EffectViewFixture.h"
#include "ui/SubToolbarMgr.h"

#include <QPointer>
#include <QWindow>

namespace {

class ManualFadingViewTest : public EffectViewFixture {
protected:
    // The screen with the overlay open from the fading sub-toolbar.
    ManualFadingView* openOverlay(EffectView* view)
    {
        click(view->bottomToolbar(), EffectView::kCmdFading);
        EXPECT_NE(view->subToolbar(), nullptr);
        click(view->subToolbar(), EffectView::kCmdManualFading);
        return dynamic_cast<ManualFadingView*>(view->modalStateDelegate());
    }
};

struct Lines {
    double top, focus, bottom;
};

Lines linesOf(const ManualFadingView* overlay)
{
    return {overlay->focusTopEndLine(), overlay->focusLine(), overlay->focusBottomEndLine()};
}

} // namespace

// While the overlay is open its OK / Cancel bar and the hint cover the
// toolbars, and the sub-toolbar that opened it is gone at once.
TEST_F(ManualFadingViewTest, TheModalBarsReplaceTheToolbarsAndNoSubToolbarIsOpen)
{
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    ManualFadingView* overlay = openOverlay(view);
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(view->subToolbar(), nullptr);
    EXPECT_FALSE(view->subToolbarMgr()->isClosing());

    Toolbar* top = barWithTag(view, EffectView::kModalTopToolbarTag);
    Toolbar* bottom = barWithTag(view, EffectView::kModalBottomToolbarTag);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(top->geometry(), view->topToolbar()->geometry());
    EXPECT_EQ(bottom->geometry(), view->bottomToolbar()->geometry());
    // What the user sees at the bars' places are the modal bars.
    EXPECT_EQ(view->childAt(100, 20), top->childAt(100, 20) ? top->childAt(100, 20) : top);
    EXPECT_NE(top->buttonWithTag(EffectView::kCmdOk), nullptr);
    EXPECT_NE(top->buttonWithTag(EffectView::kCmdCancel), nullptr);
    EXPECT_GT(top->buttonFrame(EffectView::kCmdCancel).left(), top->buttonFrame(EffectView::kCmdOk).left());
    auto* hint = bottom->findChild<platform::Label*>(QStringLiteral("modalHint"));
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(), platform::localizedString(QStringLiteral("DRAG_FOCUS_LINES")));
    EXPECT_EQ(hint->geometry(), bottom->rect());
    const QPoint underHint = view->mapFromGlobal(hint->mapToGlobal(QPoint(5, 5)));
    EXPECT_TRUE(view->childAt(underHint) == hint || view->childAt(underHint) == bottom);

    // A tap on the picture while the overlay is open moves no focus.
    const int focus = doc()->m_focusDepth;
    QTest::mouseClick(view->canvas()->getContentView(), Qt::LeftButton, {}, QPoint(20, 5));
    QTest::qWait(200);
    EXPECT_EQ(doc()->m_focusDepth, focus);

    testsupport::saveScreenshot(view, QStringLiteral("effect_manual_fading"));
    click(top, EffectView::kCmdCancel);
    EXPECT_EQ(view->modalStateDelegate(), nullptr);
    QTest::qWait(1);
    EXPECT_EQ(barWithTag(view, EffectView::kModalTopToolbarTag), nullptr);
    EXPECT_EQ(barWithTag(view, EffectView::kModalBottomToolbarTag), nullptr);
}

TEST_F(ManualFadingViewTest, InitialLinesComeFromTheDocumentsFading)
{
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    ManualFadingView* overlay = openOverlay(view);
    ASSERT_NE(overlay, nullptr);
    const double h = overlay->boundsHeight();
    EXPECT_EQ(h, 240.0);
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 320, 240));
    EXPECT_EQ(overlay->mapTo(view, QPoint(320, 0)).x(), 320)
        << "its right edge is the screen's"; // 400 x 300 fitted into 320 points of width
    Lines l = linesOf(overlay);
    EXPECT_DOUBLE_EQ(l.top, 0.5 * h);
    EXPECT_DOUBLE_EQ(l.focus, 0.8 * h);
    EXPECT_DOUBLE_EQ(l.bottom, l.focus + (l.focus - l.top));
    view->endModal(false);

    setFadingMode(*doc(), kManualFading, 0.25f, 0.75f);
    overlay = openOverlay(view);
    ASSERT_NE(overlay, nullptr);
    l = linesOf(overlay);
    EXPECT_DOUBLE_EQ(l.top, 60.0);
    EXPECT_DOUBLE_EQ(l.focus, 180.0);
    EXPECT_DOUBLE_EQ(l.bottom, 300.0) << "below the picture: the lines are not limited to it";
    view->endModal(false);
}

// Grabbing: within 10 points inclusive, in the order top, focus, bottom;
// then each line's own rule.
TEST_F(ManualFadingViewTest, DragRules)
{
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    ManualFadingView* overlay = openOverlay(view);
    ASSERT_NE(overlay, nullptr);
    // Lines 20 apart: top 172, focus 192, bottom 212.
    overlay->touchesBegan(120);
    ASSERT_EQ(overlay->dragging(), ManualFadingView::kTopLine);
    overlay->touchesMoved(172);
    overlay->touchesEnded();
    ASSERT_DOUBLE_EQ(overlay->focusTopEndLine(), 172.0);
    ASSERT_DOUBLE_EQ(overlay->focusBottomEndLine(), 212.0);

    const struct {
        double y;
        int grabbed;
    } grabs[] = {
        {182, ManualFadingView::kTopLine},   // 10 from top and from focus: top first
        {202, ManualFadingView::kFocusLine}, // 10 from focus and from bottom: focus first
        {222, ManualFadingView::kBottomEndLine}, {162, ManualFadingView::kTopLine},
        {161.5, ManualFadingView::kNone},        {222.5, ManualFadingView::kNone},
    };
    for (const auto& g : grabs) {
        overlay->touchesBegan(g.y);
        EXPECT_EQ(overlay->dragging(), g.grabbed) << g.y;
        overlay->touchesEnded();
    }

    // The focus line carries the other two; the distance stays.
    overlay->touchesBegan(195); // grabbed 3 points below the line
    overlay->touchesMoved(153);
    Lines l = linesOf(overlay);
    EXPECT_DOUBLE_EQ(l.focus, 150.0);
    EXPECT_DOUBLE_EQ(l.top, 130.0);
    EXPECT_DOUBLE_EQ(l.bottom, 170.0);
    overlay->touchesMoved(-40); // beyond the picture is allowed
    EXPECT_DOUBLE_EQ(overlay->focusLine() - overlay->focusTopEndLine(), 20.0);
    overlay->touchesMoved(153);
    overlay->touchesEnded();

    // The bottom end line mirrors to the top line.
    overlay->touchesBegan(172);
    ASSERT_EQ(overlay->dragging(), ManualFadingView::kBottomEndLine);
    overlay->touchesMoved(200);
    l = linesOf(overlay);
    EXPECT_DOUBLE_EQ(l.bottom, 198.0);
    EXPECT_DOUBLE_EQ(l.top, 102.0);
    EXPECT_DOUBLE_EQ(l.focus, 150.0);
    overlay->touchesEnded();

    // Ordered lines: a top line grabbed below where it is drawn stops one
    // point above the focus line, and a finger past the focus line moves nothing.
    overlay->touchesBegan(94); // 8 above the top line
    ASSERT_EQ(overlay->dragging(), ManualFadingView::kTopLine);
    overlay->touchesMoved(149.5);
    EXPECT_DOUBLE_EQ(overlay->focusTopEndLine(), 149.0);
    EXPECT_DOUBLE_EQ(overlay->focusBottomEndLine(), 151.0);
    overlay->touchesMoved(180);
    EXPECT_DOUBLE_EQ(overlay->focusTopEndLine(), 149.0);
    overlay->touchesEnded();
    overlay->touchesBegan(145); // 4 from the bottom line and from the top line: top first
    ASSERT_EQ(overlay->dragging(), ManualFadingView::kTopLine);
    overlay->touchesEnded();
    overlay->touchesBegan(161); // 10 below the bottom line, 11 below the focus line
    ASSERT_EQ(overlay->dragging(), ManualFadingView::kBottomEndLine);
    overlay->touchesMoved(140); // above the focus line: ignored
    EXPECT_DOUBLE_EQ(overlay->focusBottomEndLine(), 151.0);
    overlay->touchesMoved(150.5);
    EXPECT_DOUBLE_EQ(overlay->focusBottomEndLine(), 151.0) << "kept one point below the focus line";
    EXPECT_LT(overlay->focusTopEndLine(), overlay->focusLine());
    overlay->touchesEnded();
    view->endModal(false);
}

// The mouse is the finger: a press near a line drags it, and OK stores
// manual fading with the lines as fractions of the picture's height.
TEST_F(ManualFadingViewTest, OkStoresManualFadingFromAMouseDrag)
{
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    ManualFadingView* overlay = openOverlay(view);
    ASSERT_NE(overlay, nullptr);
    const int before = m_engineRuns;
    QPointer<ManualFadingView> overlayGuard(overlay);

    // Through the window, as a real mouse: the press lands on the overlay.
    QWindow* window = m_root.windowHandle();
    ASSERT_NE(window, nullptr);
    const auto at = [&](int y) { return overlay->mapTo(&m_root, QPoint(100, y)); };
    QTest::mousePress(window, Qt::LeftButton, {}, at(190)); // the focus line is at 192
    EXPECT_EQ(overlay->dragging(), ManualFadingView::kFocusLine);
    QTest::mouseMove(window, at(170));
    QTest::mouseMove(window, at(142));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(142));
    EXPECT_EQ(overlay->dragging(), ManualFadingView::kNone);
    EXPECT_DOUBLE_EQ(overlay->focusLine(), 144.0);
    EXPECT_DOUBLE_EQ(overlay->focusTopEndLine(), 72.0);
    EXPECT_EQ(doc()->m_fadingMode, kNoFading) << "nothing stored before OK";

    // Over the picture: a red band, strongest next to the focus line, and
    // the picture as it was above the top line.
    QWidget* content = view->canvas()->getContentView();
    const QImage with = content->grab().toImage();
    overlay->hide();
    const QImage without = content->grab().toImage();
    overlay->show();
    const auto redness = [](const QImage& image, double y) {
        const QColor c = image.pixelColor(image.width() / 3, int(y * image.height() / 240.0));
        return c.red() - (c.green() + c.blue()) / 2;
    };
    EXPECT_GT(redness(with, 140), redness(without, 140) + 40) << "red band near the focus line";
    EXPECT_GT(redness(with, 140), redness(with, 100) - redness(without, 100) + 20) << "fainter away from it";
    EXPECT_EQ(with.pixelColor(with.width() / 3, int(40 * with.height() / 240.0)),
              without.pixelColor(with.width() / 3, int(40 * with.height() / 240.0)));
    testsupport::saveScreenshot(view, QStringLiteral("effect_manual_fading_dragged"));

    click(barWithTag(view, EffectView::kModalTopToolbarTag), EffectView::kCmdOk);
    EXPECT_EQ(doc()->m_fadingMode, kManualFading);
    EXPECT_FLOAT_EQ(doc()->m_fadingStart, 72.0f / 240.0f);
    EXPECT_FLOAT_EQ(doc()->m_fadingEnd, 144.0f / 240.0f);
    waitIdle();
    EXPECT_EQ(m_engineRuns - before, 1);
    EXPECT_EQ(view->modalStateDelegate(), nullptr);
    QTRY_VERIFY2(overlayGuard.isNull(), "the overlay went");
}

TEST_F(ManualFadingViewTest, OkWithoutDraggingStillSetsManualMode)
{
    setFadingMode(*doc(), kNaturalFading, 0, 0);
    const float start = doc()->m_fadingStart, end = doc()->m_fadingEnd;
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    ASSERT_NE(openOverlay(view), nullptr);
    view->onCommand(EffectView::kCmdOk);
    EXPECT_EQ(doc()->m_fadingMode, kManualFading);
    EXPECT_NEAR(doc()->m_fadingStart, start, 1e-6);
    EXPECT_NEAR(doc()->m_fadingEnd, end, 1e-6);
    waitIdle();
}

TEST_F(ManualFadingViewTest, CancelAfterDraggingLeavesTheDocumentAsItWas)
{
    setFadingMode(*doc(), kNaturalFading, 0, 0);
    const AppData& d = *doc();
    const int mode = d.m_fadingMode;
    const float start = d.m_fadingStart, end = d.m_fadingEnd;
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    const QImage shown = view->canvas()->getImage();
    ManualFadingView* overlay = openOverlay(view);
    ASSERT_NE(overlay, nullptr);
    const int before = m_engineRuns;
    const double focus = overlay->focusLine();
    overlay->touchesBegan(focus);
    overlay->touchesMoved(focus - 50);
    overlay->touchesEnded();
    click(barWithTag(view, EffectView::kModalTopToolbarTag), EffectView::kCmdCancel);
    EXPECT_EQ(d.m_fadingMode, mode);
    EXPECT_EQ(d.m_fadingStart, start);
    EXPECT_EQ(d.m_fadingEnd, end);
    QTest::qWait(50);
    EXPECT_EQ(m_engineRuns, before) << "no re-render";
    EXPECT_EQ(view->canvas()->getImage(), shown);
}

// Zoomed in, the overlay still covers the picture and its lines are canvas
// points; a press away from the lines is the canvas's, so a drag there pans.
TEST_F(ManualFadingViewTest, ZoomedInALineIsGrabbedWhereDrawnAndADragElsewherePans)
{
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    ManualFadingView* overlay = openOverlay(view);
    ASSERT_NE(overlay, nullptr);
    CanvasView* canvas = view->canvas();
    canvas->setZoomScale(2.0, false);
    canvas->setContentOffset(QPointF(0, 40));
    QTest::qWait(1);
    EXPECT_EQ(overlay->size(), canvas->getContentView()->size());
    EXPECT_EQ(overlay->size(), QSize(640, 480));

    QWindow* window = m_root.windowHandle();
    // The top line (120 points) is drawn at 240 in the zoomed overlay.
    QTest::mousePress(window, Qt::LeftButton, {}, overlay->mapTo(&m_root, QPoint(50, 238)));
    EXPECT_EQ(overlay->dragging(), ManualFadingView::kTopLine);
    QTest::mouseMove(window, overlay->mapTo(&m_root, QPoint(50, 218)));
    QTest::mouseRelease(window, Qt::LeftButton, {}, overlay->mapTo(&m_root, QPoint(50, 218)));
    EXPECT_DOUBLE_EQ(overlay->focusTopEndLine(), 110.0);
    EXPECT_EQ(canvas->contentOffset(), QPointF(0, 40)) << "no pan while a line is dragged";

    // Far from every line: the canvas pans under the pointer.
    const QPoint start = overlay->mapTo(&m_root, QPoint(300, 170));
    QTest::mousePress(window, Qt::LeftButton, {}, start);
    EXPECT_EQ(overlay->dragging(), ManualFadingView::kNone);
    for (int dy = 10; dy <= 60; dy += 10)
        QTest::mouseMove(window, start - QPoint(0, dy));
    QTest::mouseRelease(window, Qt::LeftButton, {}, start - QPoint(0, 60));
    EXPECT_GT(canvas->contentOffset().y(), 40.0);
    EXPECT_DOUBLE_EQ(overlay->focusTopEndLine(), 110.0);
    view->endModal(false);
}

// On a touchscreen: a finger on a line drags it; a finger elsewhere is the
// canvas's and pans the zoomed picture.
TEST_F(ManualFadingViewTest, AFingerDragsALineOrPansTheCanvas)
{
    static QPointingDevice* device = QTest::createTouchDevice();
    EffectView* view = open();
    ASSERT_NE(view, nullptr);
    ManualFadingView* overlay = openOverlay(view);
    ASSERT_NE(overlay, nullptr);
    QWindow* window = m_root.windowHandle();
    const auto at = [&](int x, int y) { return overlay->mapTo(&m_root, QPoint(x, y)); };

    // The bottom end line is at 264, below the picture; the focus line at 192.
    QTest::touchEvent(window, device).press(0, at(60, 194));
    EXPECT_EQ(overlay->dragging(), ManualFadingView::kFocusLine);
    QTest::touchEvent(window, device).move(0, at(60, 184));
    QTest::touchEvent(window, device).move(0, at(60, 174));
    QTest::touchEvent(window, device).release(0, at(60, 174));
    EXPECT_EQ(overlay->dragging(), ManualFadingView::kNone);
    EXPECT_DOUBLE_EQ(overlay->focusLine(), 172.0);
    EXPECT_DOUBLE_EQ(overlay->focusTopEndLine(), 100.0);

    CanvasView* canvas = view->canvas();
    canvas->setZoomScale(2.0, false);
    canvas->setContentOffset(QPointF(0, 40));
    QTest::qWait(1);
    const QPoint start = at(300, 120); // content y 60: 40 above the top line
    QTest::touchEvent(window, device).press(0, start);
    EXPECT_EQ(overlay->dragging(), ManualFadingView::kNone);
    for (int dy = 10; dy <= 60; dy += 10)
        QTest::touchEvent(window, device).move(0, start - QPoint(0, dy));
    QTest::touchEvent(window, device).release(0, start - QPoint(0, 60));
    EXPECT_GT(canvas->contentOffset().y(), 40.0) << "the canvas panned";
    EXPECT_DOUBLE_EQ(overlay->focusTopEndLine(), 100.0);
    view->endModal(false);
}
