/*
 * Converts between window sizes and scales for the 320 x 480 point screen. Scales move in 1/160
 * steps. Each scale is bounded below by one device pixel per point and above by the work area less
 * the decoration margin. Fitting and restoring step down to a whole step, while a drag rounds to
 * the nearest one and is clamped to those bounds.
 */
#include "platform/Screen.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace platform {

double mainScreenScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

QSize mainScreenSize()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->size() : kAppScreenSize;
}

namespace {
// 1/160 point steps: 320 and 480 times the scale are then whole pixels.
constexpr double kSteps = 160.0;
// Applies only in fittingWindowScale on a screen of ratio 1 or less.
constexpr double kMaxPlainScale = 2.0;

double widthScale(int width)
{
    return width / static_cast<double>(kAppScreenSize.width());
}

double heightScale(int height)
{
    return height / static_cast<double>(kAppScreenSize.height());
}

// The largest whole step at or below scale (a hair of tolerance, so that
// 1.5 computed as 720 / 480 stays 1.5).
double stepDown(double scale)
{
    return std::floor(scale * kSteps + 1e-6) / kSteps;
}
} // namespace

double smallestWindowScale(double devicePixelRatio)
{
    // Ratio 2 gives ceil(80 - 1e-6) / 160 = 0.5; ratio 1.5 gives ceil(106.67) / 160 = 107/160. The
    // max keeps a zero or negative ratio from dividing by zero.
    return std::ceil(kSteps / std::max(devicePixelRatio, 1e-3) - 1e-6) / kSteps;
}

double largestWindowScale(const QSize& workArea, double devicePixelRatio)
{
    // A 1280 x 800 work area gives 4.0 by width and 760 / 480 = 1.583 by height; stepping down
    // gives 253/160 = 1.58125.
    const double fit = std::min(widthScale(workArea.width()), heightScale(workArea.height() - kWindowDecorationMargin));
    return std::max(stepDown(fit), smallestWindowScale(devicePixelRatio));
}

double fittingWindowScale(const QSize& workArea, double devicePixelRatio)
{
    double scale = largestWindowScale(workArea, devicePixelRatio);
    // In that example 1.58125 stays; a 1920 x 1400 area (2.833 by height) is capped to 2.
    if (devicePixelRatio <= 1.0)
        scale = std::max(std::min(scale, kMaxPlainScale), smallestWindowScale(devicePixelRatio));
    return scale;
}

double draggedWindowScale(const QSize& before, const QSize& after, const QSize& workArea, double devicePixelRatio)
{
    const double byWidth = widthScale(after.width());
    const double byHeight = heightScale(after.height());
    const double movedWidth = std::abs(byWidth - widthScale(before.width()));
    const double movedHeight = std::abs(byHeight - heightScale(before.height()));
    // A 320 x 480 window dragged to 330 x 520 moved 0.031 by width and 0.083 by height, so height
    // decides: 520 / 480 = 1.0833, rounded to 173/160.
    const double wanted = movedWidth >= movedHeight ? byWidth : byHeight;
    return std::clamp(std::round(wanted * kSteps) / kSteps, smallestWindowScale(devicePixelRatio),
                      largestWindowScale(workArea, devicePixelRatio));
}

double restoredWindowScale(const QSize& remembered, const QSize& workArea, double devicePixelRatio)
{
    if (remembered.width() > 0 && remembered.height() > 0) {
        // Only the width is read, and stepping down keeps the restored window no larger than the
        // remembered one.
        const double scale = stepDown(widthScale(remembered.width()));
        const QSize size = windowSizeAtScale(scale);
        if (scale >= smallestWindowScale(devicePixelRatio) && size.width() <= workArea.width() &&
            size.height() + kWindowDecorationMargin <= workArea.height())
            return scale;
    }
    return fittingWindowScale(workArea, devicePixelRatio);
}

QSize windowSizeAtScale(double scale)
{
    return QSize(static_cast<int>(std::lround(kAppScreenSize.width() * scale)),
                 static_cast<int>(std::lround(kAppScreenSize.height() * scale)));
}

} // namespace platform
