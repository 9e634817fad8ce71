// The slider: a horizontal track with a round thumb between a minimum and a
// maximum value, optional images at both ends (the track runs between them),
// and two actions: value changed (while dragging) and touch up inside (the
// finger, or the mouse, lifted within reach of the slider). A press on the
// track moves the thumb there at once.
#pragma once

#include <QPixmap>
#include <QWidget>

#include <functional>

namespace platform {

class Slider : public QWidget {
public:
    Slider(const QRect& frame, QWidget* parent = nullptr);
    ~Slider() override;

    // minimumValue / maximumValue; the value is clamped into them.
    void setRange(float minimum, float maximum);
    float minimumValue() const { return m_min; }
    float maximumValue() const { return m_max; }
    void setValue(float value);
    float value() const { return m_value; }
    // minimumValueImage / maximumValueImage, drawn at the ends in their
    // size in points, vertically centred.
    void setMinimumValueImage(const QPixmap& image);
    void setMaximumValueImage(const QPixmap& image);

    void setValueChangedAction(std::function<void(Slider*)> action);
    void setTouchUpInsideAction(std::function<void(Slider*)> action);

    // The track between the end images, in the slider's coordinates.
    QRectF trackRect() const;
    // The thumb's centre for a value.
    QPointF thumbCenter(float value) const;
    bool isTracking() const { return m_bTracking; }

    // How far outside its frame a lifted finger still counts as inside.
    static constexpr int kTouchReach = 30;
    static constexpr double kThumbRadius = 11.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void trackTo(double x);

    float m_min = 0.0f;
    float m_max = 1.0f;
    float m_value = 0.0f;
    QPixmap m_minImage;
    QPixmap m_maxImage;
    bool m_bTracking = false;
    double m_grabOffset = 0; // finger x minus thumb x when grabbed on the thumb
    std::function<void(Slider*)> m_valueChanged;
    std::function<void(Slider*)> m_touchUpInside;
};

} // namespace platform
