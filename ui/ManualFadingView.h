// The manual fading overlay of the effect screen: three horizontal lines over
// the picture that the user drags to place the background fading by hand —
// the top line (where the ground starts to sharpen), the focus line (sharp)
// and the bottom end line, the top line mirrored about the focus line. A red
// band shows the ramp, strongest on the focus line.
//
// It lies over the canvas's content view (so it zooms and scrolls with the
// picture); its coordinates are canvas points and the picture's height in
// points is the height the stored fractions refer to. With the mouse as the
// finger. A finger (or the mouse) that comes down within reach of a line
// drags it and is the overlay's alone, so the canvas never pans under it;
// any other goes on to the canvas (pan, zoom, a second finger's pinch).
//
// The lines stay in order while dragging: the top line is kept at least one
// point above the focus line and the bottom end line at least one point
// below it, so the overlay never hands an inverted span to the fading.
#pragma once

#include "ui/EffectView.h"

#include <QWidget>

struct AppData;
class CanvasView;
class QTouchEvent;

class ManualFadingView : public QWidget, public ModalStateDelegate {
public:
    enum Dragging { kNone = 0, kTopLine = 1, kFocusLine = 2, kBottomEndLine = 3 };
    // How far (points) from a line a touch still grabs it, inclusive.
    static constexpr double kGrabReach = 10.0;
    static constexpr double kLineWidth = 3.0;

    // initWithEffectView: — adds itself to the canvas's content view; the
    // initial lines come from the document's fading (or 0.5 and 0.8 of the
    // height when it has none).
    explicit ManualFadingView(EffectView* effectView);
    ~ManualFadingView() override;

    // OK: stores manual fading (mode 3) with the lines as fractions of the
    // height and re-runs the effect; Cancel: changes nothing. Either way the
    // overlay goes.
    void onEndModalState(bool ok) override;

    // The drag rules, y in canvas points.
    void touchesBegan(double y);
    void touchesMoved(double y);
    void touchesEnded();

    double focusTopEndLine() const { return m_focusTopEndLine; }
    double focusLine() const { return m_focusLine; }
    double focusBottomEndLine() const { return m_focusBottomEndLine; }
    int dragging() const { return m_dragging; }
    // The picture's height in points (the overlay's unzoomed height).
    double boundsHeight() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The canvas y of a point of this widget.
    double canvasY(const QPointF& local) const;
    // A touch event: true when it belongs to a line drag.
    bool handleTouch(QTouchEvent* event);

    EffectView* m_effectView;
    CanvasView* m_canvas;
    AppData* m_pAppData;
    int m_dragging = kNone;
    double m_draggingOffset = 0;
    double m_focusTopEndLine = 0;
    double m_focusLine = 0;
    double m_focusBottomEndLine = 0;
    int m_touchId = -1; // the finger dragging a line, -1 for none
};
