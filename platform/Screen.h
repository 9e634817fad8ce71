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

} // namespace platform
