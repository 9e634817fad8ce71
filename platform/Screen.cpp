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

double fittingWindowScale(const QSize& workArea, double devicePixelRatio)
{
    // 1/160 point steps: 320 and 480 times the scale are then whole pixels.
    constexpr double kSteps = 160.0;
    constexpr double kMinScale = 0.5;
    constexpr double kMaxPlainScale = 2.0;
    const double fitW = workArea.width() / static_cast<double>(kAppScreenSize.width());
    const double fitH = (workArea.height() - kWindowDecorationMargin) / static_cast<double>(kAppScreenSize.height());
    double scale = std::floor(std::min(fitW, fitH) * kSteps) / kSteps;
    if (devicePixelRatio <= 1.0)
        scale = std::min(scale, kMaxPlainScale);
    return std::max(scale, kMinScale);
}

} // namespace platform
