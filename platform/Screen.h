// The main screen as the application sees it: its scale (device pixels per
// point; 2 on a high-resolution screen) and its size in points.
#pragma once

#include <QSize>

namespace platform {

// The device pixel ratio of the primary screen; 1 when there is none.
double mainScreenScale();
QSize mainScreenSize();
// The application's screen, in points: 320 x 480.
constexpr QSize kAppScreenSize(320, 480);

// Height kept free above the window for its title bar and frame, in the
// screen's pixels (the work area already leaves out panels and docks).
constexpr int kWindowDecorationMargin = 40;

// The scale of the window (screen pixels per point) that fits the work area
// (in the screen's device-independent pixels) less the decoration margin:
// the largest that fits, but never above 2 on a screen of ratio 1, where a
// bigger window would only show blurred pixels. It is a multiple of 1/160
// so that the window is a whole number of pixels and stays exactly 2:3.
double fittingWindowScale(const QSize& workArea, double devicePixelRatio);

// The largest such scale for the work area, with no cap (the most the user
// may drag the window to); 0.5 at the least.
double largestWindowScale(const QSize& workArea);

// The scale of a window the user dragged from the size before to the size
// after (both in the screen's device-independent pixels): the side that moved
// more decides, so that dragging the right edge or the bottom edge each
// work, and a corner follows the hand. Kept within [0.5, maxScale], in 1/160
// steps, so the window stays exactly 2:3 at whole pixels.
double draggedWindowScale(const QSize& before, const QSize& after, double maxScale);

// The scale to open the window at: the remembered window size (the user's
// last one, 2:3 in the same pixels) when it still fits the work area less the
// decoration margin, else fittingWindowScale. An invalid size: none remembered.
double restoredWindowScale(const QSize& remembered, const QSize& workArea, double devicePixelRatio);

// The window's size at a scale: kAppScreenSize times it, in whole pixels.
QSize windowSizeAtScale(double scale);

} // namespace platform
