/*
 * Draws and drives a horizontal value slider by hand. The value is kept in m_value, clamped to
 * m_min..m_max. thumbCenter turns a value into an x position along trackRect, and trackTo turns an
 * x position back into a value. trackRect spans the widget width minus any end images and one
 * thumb radius at each end. setValue repaints but calls no action, while presses and drags go
 * through trackTo, which calls the value-changed action. A left release within reach calls the
 * touch-up-inside action. paintEvent draws the end images, the grey line with its blue part up to
 * the thumb, and then the thumb.
 */
#include "platform/Slider.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Divides by the device pixel ratio, so a 40x40-pixel pixmap at ratio 2 takes 20x20 points; a null
// pixmap takes no room.
QSizeF pointSize(const QPixmap& pixmap)
{
    return pixmap.isNull() ? QSizeF() : QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
}

constexpr double kImageGap = 4.0;

} // namespace

Slider::Slider(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    // Together these leave the area around the line and thumb unpainted, so what lies behind the
    // slider shows through.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

Slider::~Slider() = default;

void Slider::setRange(float minimum, float maximum)
{
    Q_ASSERT(minimum < maximum);
    m_min = minimum;
    m_max = maximum;
    // Passing the old value through setValue clamps it into the new range: value 5 with range 0..1
    // becomes 1 and repaints, without calling any action.
    setValue(m_value);
}

void Slider::setValue(float value)
{
    const float clamped = std::clamp(value, m_min, m_max);
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
}

void Slider::setMinimumValueImage(const QPixmap& image)
{
    m_minImage = image;
    update();
}

void Slider::setMaximumValueImage(const QPixmap& image)
{
    m_maxImage = image;
    update();
}

void Slider::setValueChangedAction(std::function<void(Slider*)> action)
{
    m_valueChanged = std::move(action);
}

void Slider::setTouchUpInsideAction(std::function<void(Slider*)> action)
{
    m_touchUpInside = std::move(action);
}

QRectF Slider::trackRect() const
{
    // Worked example: width 200 with a 20-point minimum image and no maximum image gives left 24
    // and right 200. The track then starts at 35 and is 200 - 24 - 22 = 154 wide.
    const double left = m_minImage.isNull() ? 0 : pointSize(m_minImage).width() + kImageGap;
    const double right = width() - (m_maxImage.isNull() ? 0 : pointSize(m_maxImage).width() + kImageGap);
    // The thumb's centre never leaves the track, so the track is inset by its radius.
    return QRectF(left + kThumbRadius, 0, std::max(0.0, right - left - 2 * kThumbRadius), height());
}

QPointF Slider::thumbCenter(float value) const
{
    const QRectF track = trackRect();
    // t is the fraction along the track: value 0.25 in range 0..1 on a track starting at 35 and
    // 154 wide gives x = 35 + 38.5 = 73.5.
    const double t = (std::clamp(value, m_min, m_max) - m_min) / double(m_max - m_min);
    return QPointF(track.left() + t * track.width(), height() / 2.0);
}

void Slider::trackTo(double x)
{
    const QRectF track = trackRect();
    // A track of zero width, on a slider too narrow for its images and thumb, maps every x to the
    // minimum.
    const double t = track.width() > 0 ? std::clamp((x - track.left()) / track.width(), 0.0, 1.0) : 0.0;
    const float value = m_min + static_cast<float>(t) * (m_max - m_min);
    if (value == m_value)
        return;
    m_value = value;
    update();
    if (m_valueChanged) {
        // Calls a copy, so the callable stays alive even if it replaces itself through
        // setValueChangedAction during the call.
        const auto action = m_valueChanged;
        action(this);
    }
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // The flag gates mouseMoveEvent and mouseReleaseEvent, and paintEvent shades the thumb while
    // it is set.
    m_bTracking = true;
    const double x = event->position().x();
    const double thumbX = thumbCenter(m_value).x();
    // Grabbing the thumb keeps it under the finger where it was taken;
    // elsewhere on the track the thumb jumps to the finger.
    m_grabOffset = std::abs(x - thumbX) <= kThumbRadius ? x - thumbX : 0.0;
    trackTo(x - m_grabOffset);
    event->accept();
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bTracking)
        return;
    trackTo(event->position().x() - m_grabOffset);
    event->accept();
}

void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_bTracking || event->button() != Qt::LeftButton)
        return;
    m_bTracking = false;
    event->accept();
    // With kTouchReach at 30, a 200x30 slider accepts releases anywhere in the 260x90 area around
    // it.
    const QRect reach = rect().adjusted(-kTouchReach, -kTouchReach, kTouchReach, kTouchReach);
    if (reach.contains(event->position().toPoint()) && m_touchUpInside) {
        const auto action = m_touchUpInside;
        action(this);
    }
}

void Slider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double cy = height() / 2.0;
    if (!m_minImage.isNull()) {
        const QSizeF s = pointSize(m_minImage);
        painter.drawPixmap(QRectF(QPointF(0, cy - s.height() / 2), s), m_minImage, QRectF(m_minImage.rect()));
    }
    if (!m_maxImage.isNull()) {
        const QSizeF s = pointSize(m_maxImage);
        painter.drawPixmap(QRectF(QPointF(width() - s.width(), cy - s.height() / 2), s), m_maxImage,
                           QRectF(m_maxImage.rect()));
    }

    const QRectF track = trackRect();
    const QPointF thumb = thumbCenter(m_value);
    const double trackHeight = 4.0;
    // The line reaches half a thumb radius past each end of the track, so at either extreme its
    // rounded end lies under the 11-point thumb.
    const QRectF line(track.left() - kThumbRadius / 2, cy - trackHeight / 2, track.width() + kThumbRadius, trackHeight);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(182, 182, 182));
    painter.drawRoundedRect(line, trackHeight / 2, trackHeight / 2);
    // The part below the value in the system's blue.
    painter.setBrush(QColor(0, 122, 255));
    // The blue part runs from the line's left end to the thumb centre; at the minimum it is 5.5
    // points wide and hidden by the thumb.
    painter.drawRoundedRect(QRectF(line.left(), line.top(), thumb.x() - line.left(), trackHeight), trackHeight / 2,
                            trackHeight / 2);

    painter.setBrush(QColor(0, 0, 0, 50));
    // A translucent copy of the thumb, 1.5 points lower, serves as its shadow.
    painter.drawEllipse(thumb + QPointF(0, 1.5), kThumbRadius, kThumbRadius);
    painter.setPen(QPen(QColor(200, 200, 200), 0.5));
    painter.setBrush(m_bTracking ? QColor(235, 235, 235) : Qt::white);
    painter.drawEllipse(thumb, kThumbRadius, kThumbRadius);
}

} // namespace platform
