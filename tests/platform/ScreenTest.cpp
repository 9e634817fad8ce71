#include "platform/Screen.h"

#include <gtest/gtest.h>

namespace {

struct ScaleCase {
    QSize workArea; // device-independent pixels
    double ratio;
    double scale;
};

// The window is 320 x 480 points; 40 pixels stay free for the title bar.
TEST(WindowScale, FitsTheWorkAreaAndStopsAtTwoOnPlainScreens)
{
    const ScaleCase cases[] = {
        {{1366, 768}, 1.0, 242 / 160.0},  // (768 - 40) / 480 = 1.517: the bottom bar stays on screen
        {{1920, 1080}, 1.0, 2.0},         // 2.17 fits, 2 is the most a plain screen gets
        {{2560, 1440}, 1.0, 2.0},
        {{3840, 2160}, 1.0, 2.0},
        {{1920, 1080}, 2.0, 346 / 160.0}, // a 3840 x 2160 screen at ratio 2: no cap
        {{1706, 960}, 1.5, 306 / 160.0},  // 2560 x 1440 at ratio 1.5
        {{1080, 1880}, 1.0, 2.0},         // a portrait screen: the height allows more, the cap holds
        {{500, 1880}, 1.0, 250 / 160.0},  // a narrow one: the width decides
        {{200, 200}, 1.0, 0.5},           // never below half size
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.workArea.width() << " x " << c.workArea.height() << " @" << c.ratio);
        const double scale = platform::fittingWindowScale(c.workArea, c.ratio);
        EXPECT_DOUBLE_EQ(scale, c.scale);
        // Whole pixels, exactly 2:3, inside the work area.
        const double w = 320 * scale, h = 480 * scale;
        EXPECT_DOUBLE_EQ(w, static_cast<int>(w));
        EXPECT_DOUBLE_EQ(w * 3, h * 2);
        if (scale > 0.5) {
            EXPECT_LE(w, c.workArea.width());
            EXPECT_LE(h + platform::kWindowDecorationMargin, c.workArea.height());
        }
    }
}

} // namespace
