/*
 * Tests the window-scale arithmetic for a 320 x 480 point window: fitting a screen's work area,
 * following a dragged edge and restoring a remembered size. Each expected scale is a step of
 * 1/160, two pixels of width and three of height, so the window keeps whole pixels in exact 2:3.
 * Fitting stops at 2 on ratio 1 screens, is not capped at ratio 2, and never goes below one device
 * pixel per point.
 */
#include "platform/Screen.h"

#include <gtest/gtest.h>

namespace {

struct ScaleCase {
    // The work area's size; ratio is the screen's device pixel ratio and scale the expected
    // result.
    QSize workArea; // device-independent pixels
    double ratio;
    double scale;
};

// The window is 320 x 480 points; 40 pixels stay free for the title bar.
TEST(WindowScale, FitsTheWorkAreaAndStopsAtTwoOnPlainScreens)
{
    // Worked example: 1366 x 768 allows (768 - 40) / 480 = 1.517, rounded down to the step 242 /
    // 160 = 1.5125, a 484 x 726 window that leaves 42 pixels. At 200 x 200 the floor wins: 1.0 at
    // ratio 1 and 1 / 2 = 0.5 at ratio 2.
    const ScaleCase cases[] = {
        {{1366, 768}, 1.0, 242 / 160.0}, // (768 - 40) / 480 = 1.517: the bottom bar stays on screen
        {{1920, 1080}, 1.0, 2.0},        // 2.17 fits, 2 is the most a plain screen gets
        {{2560, 1440}, 1.0, 2.0},         {{3840, 2160}, 1.0, 2.0},
        {{1920, 1080}, 2.0, 346 / 160.0}, // a 3840 x 2160 screen at ratio 2: no cap
        {{1706, 960}, 1.5, 306 / 160.0},  // 2560 x 1440 at ratio 1.5
        {{1080, 1880}, 1.0, 2.0},         // a portrait screen: the height allows more, the cap holds
        {{500, 1880}, 1.0, 250 / 160.0},  // a narrow one: the width decides
        {{200, 200}, 1.0, 1.0},           // never below a device pixel per point
        {{200, 200}, 2.0, 0.5},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.workArea.width() << " x " << c.workArea.height() << " @" << c.ratio);
        const double scale = platform::fittingWindowScale(c.workArea, c.ratio);
        EXPECT_DOUBLE_EQ(scale, c.scale);
        // Whole pixels, exactly 2:3, inside the work area.
        const double w = 320 * scale, h = 480 * scale;
        EXPECT_DOUBLE_EQ(w, static_cast<int>(w));
        EXPECT_DOUBLE_EQ(w * 3, h * 2);
        // At the smallest scale the window may be larger than the work area, so the fit checks
        // apply only above it.
        if (scale > platform::smallestWindowScale(c.ratio)) {
            EXPECT_LE(w, c.workArea.width());
            EXPECT_LE(h + platform::kWindowDecorationMargin, c.workArea.height());
        }
    }
}

// Each result keeps the window exactly 2:3 in whole pixels.
void expectWholeTwoByThree(double scale)
{
    // The size must equal exactly 320 and 480 times the scale, which holds only on whole-pixel
    // steps.
    const QSize size = platform::windowSizeAtScale(scale);
    EXPECT_DOUBLE_EQ(320 * scale, size.width());
    EXPECT_DOUBLE_EQ(480 * scale, size.height());
}

TEST(WindowScale, ADraggedWindowFollowsTheSideThatMovedAndKeepsTwoByThree)
{
    struct DragCase {
        const char* what;
        QSize before, after;
        QSize workArea;
        double ratio;
        double scale;
    };
    const QSize large(2560, 1440); // up to (1440 - 40) / 480 = 2.9125
    // A corner drag follows the side that moved most: 480 x 720 to 640 x 740 widens by 160 but
    // lengthens by 20, so 640 / 320 = 2. The result snaps to the nearest step: 961 / 480 = 2.002
    // falls back to 2, while 642 / 320 is the next step, 321 / 160.
    const DragCase cases[] = {
        {"right edge out", {640, 960}, {800, 960}, large, 1.0, 2.5},
        {"bottom edge up", {640, 960}, {640, 720}, large, 1.0, 1.5},
        {"corner, mostly right", {480, 720}, {640, 740}, large, 1.0, 2.0},
        {"corner, mostly down", {480, 720}, {500, 960}, large, 1.0, 2.0},
        {"corner, both alike: the width", {480, 720}, {640, 960}, large, 1.0, 2.0},
        {"a pixel down rounds back to the nearest step", {640, 960}, {640, 961}, large, 1.0, 2.0},
        {"a step is two pixels wide", {640, 960}, {642, 960}, large, 1.0, 321 / 160.0},
        {"larger than the work area holds", {640, 960}, {1600, 960}, {1366, 768}, 1.0, 242 / 160.0},
        {"unchanged at the largest", {484, 726}, {484, 726}, {1366, 768}, 1.0, 242 / 160.0},
        {"below a device pixel per point", {640, 960}, {10, 960}, large, 1.0, 1.0},
        {"at ratio 2, down to half", {640, 960}, {10, 960}, large, 2.0, 0.5},
        {"a work area smaller than the smallest window", {480, 720}, {400, 600}, {200, 200}, 1.0, 1.0},
    };
    for (const DragCase& c : cases) {
        SCOPED_TRACE(c.what);
        const double scale = platform::draggedWindowScale(c.before, c.after, c.workArea, c.ratio);
        EXPECT_DOUBLE_EQ(scale, c.scale);
        expectWholeTwoByThree(scale);
    }
}

TEST(WindowScale, TheRememberedSizeIsRestoredOnlyWhereItStillFits)
{
    struct RestoreCase {
        const char* what;
        QSize remembered, workArea;
        double ratio;
        double scale;
    };
    // A remembered size is kept only if it fits and is at least one device pixel per point,
    // otherwise the fit is used. Its width, rounded down to a step, sets the scale: 481 / 320 =
    // 1.503 gives 240 / 160 = 1.5. For height, 760 - 40 = 720 takes 1.5 exactly, while 759 leaves
    // 719 / 480, so 239 / 160.
    const RestoreCase cases[] = {
        {"none remembered: fit", {}, {1920, 1080}, 1.0, 2.0},
        {"a smaller window than fits", {400, 600}, {1920, 1080}, 1.0, 1.25},
        {"above 2 on a plain screen, as the user chose", {700, 1050}, {3840, 2160}, 1.0, 700 / 320.0},
        {"too tall for this screen now: fit", {640, 960}, {1366, 768}, 1.0, 242 / 160.0},
        {"just fits the height with the title bar", {480, 720}, {1366, 760}, 1.0, 1.5},
        {"one pixel too tall", {480, 720}, {1366, 759}, 1.0, 239 / 160.0},
        {"too wide for a narrow screen: fit", {640, 960}, {500, 1880}, 1.0, 250 / 160.0},
        {"below a device pixel per point: fit", {300, 450}, {1920, 1080}, 1.0, 2.0},
        {"the same at ratio 2 is two device pixels per point", {300, 450}, {1920, 1080}, 2.0, 300 / 320.0},
        {"not 2:3 (edited by hand): its width decides", {480, 100}, {1920, 1080}, 1.0, 1.5},
        {"a width off the steps rounds down", {481, 722}, {1920, 1080}, 1.0, 1.5},
    };
    for (const RestoreCase& c : cases) {
        SCOPED_TRACE(c.what);
        const double scale = platform::restoredWindowScale(c.remembered, c.workArea, c.ratio);
        EXPECT_DOUBLE_EQ(scale, c.scale);
        expectWholeTwoByThree(scale);
    }
}

} // namespace
