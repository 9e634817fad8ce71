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

// Scales are screen pixels (the screen's device-independent pixels, as its
// work area is measured) per point, multiples of 1/160 so that the window is
// a whole number of pixels and stays exactly 2:3. devicePixelRatio is the
// screen's own ratio of device pixels to those.

// The smallest scale: one device pixel per point (1 on a screen of ratio 1,
// 0.5 at ratio 2). Below it Qt's widgets draw at the wrong size, clipped.
double smallestWindowScale(double devicePixelRatio);

// The scale of the window that fits the work area less the decoration
// margin: the largest that fits, but never above 2 on a screen of ratio 1,
// where a bigger window would only show blurred pixels, nor below the
// smallest.
double fittingWindowScale(const QSize& workArea, double devicePixelRatio);

// The largest scale that fits the work area, with no cap (the most the user
// may drag the window to), and the smallest at the least.
double largestWindowScale(const QSize& workArea, double devicePixelRatio);

// The scale of a window the user dragged from the size before to the size
// after (in the screen's pixels): the side that moved more decides, so that
// dragging the right edge or the bottom edge each works and a corner follows
// the hand; rounded to the nearest step, kept from the smallest to the
// largest scale.
double draggedWindowScale(const QSize& before, const QSize& after, const QSize& workArea, double devicePixelRatio);

// The scale to open the window at: the remembered window size (the user's
// last one, 2:3 in the same pixels; its width decides) when it still fits
// the work area less the decoration margin and is not below the smallest,
// else fittingWindowScale. An invalid size: none remembered.
double restoredWindowScale(const QSize& remembered, const QSize& workArea, double devicePixelRatio);

// The window's size at a scale: kAppScreenSize times it, in whole pixels.
QSize windowSizeAtScale(double scale);

} // namespace platform
