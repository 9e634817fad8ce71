// The application's top-level window: a screen of a fixed size in points
// (320 x 480) shown at whatever scale the user drags the window to, always
// in its own proportions. Every view keeps drawing and taking touches in
// points; the toolkit scales the whole window (its screens, alerts, the
// progress display, embedded web pages and video) as it would on a screen of
// that pixel density, so text and pictures are drawn sharp at any size.
//
// The scale is pixels of the screen (its device-independent pixels, as the
// work area is measured) per point, in steps of 1/160, from one device pixel
// per point up to the largest that fits the work area (see Screen.h for the
// drag's arithmetic). Maximised or full screen, the window keeps its scale.
// The toolkit applies a scale per screen, so
// other windows of the application on the same screen (the file dialog)
// follow it as they follow QT_SCALE_FACTOR; the scale multiplies that
// variable's, so 1 is the size QT_SCALE_FACTOR alone gives.
#pragma once

#include "platform/Screen.h"

#include <QWidget>

#include <functional>

namespace platform {

class ScaledWindow : public QWidget {
public:
    ScaledWindow();

    double scale() const { return m_scale; }
    // Scales the window (shown or not) to scale, on its screen.
    void setScale(double scale);
    // Runs after each size the user dragged the window to, with the scale
    // taken from it (to remember it). Not run for setScale.
    void setScaleChangedHandler(std::function<void(double scale)> handler);
    // The work area of the window's screen in the pixels the scale counts.
    QSize workArea() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Tells every view of the window that its pixel ratio changed, as a move
    // to another screen would.
    void refreshAfterScaleChange();

    double m_scale = 1.0;
    bool m_bApplying = false;
    bool m_bScreenWatched = false;
    std::function<void(double)> m_scaleChanged;
};

} // namespace platform
