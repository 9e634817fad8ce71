/*
 * Draws a two-state switch of fixed size kSize. m_bOn holds the state and m_bPressed tracks a held
 * left button; paintEvent draws both, with a blue or grey pill, ON or OFF text, and the knob at
 * the right or left end. setOn changes the state without calling the handler. A left press
 * followed by a left release inside the bounds toggles the state and calls the handler. Qt sends
 * no mouse events to disabled widgets, and changeEvent repaints so the faded look follows the
 * enabled state.
 */
#include "platform/Switch.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace platform {

Switch::Switch(const QPoint& origin, QWidget* parent) : QWidget(parent)
{
    setGeometry(QRect(origin, kSize));
}

void Switch::setOn(bool on)
{
    if (on == m_bOn)
        return;
    m_bOn = on;
    update();
}

void Switch::setValueChangedHandler(std::function<void(bool)> handler)
{
    m_valueChanged = std::move(handler);
}

void Switch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.45);
    // The half-point inset keeps the one-point outline drawn along the pill inside the widget.
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2.0;
    QPainterPath pill;
    pill.addRoundedRect(track, radius, radius);
    QLinearGradient fill(0, 0, 0, height());
    if (m_bOn) {
        fill.setColorAt(0.0, QColor(30, 100, 210));
        fill.setColorAt(1.0, QColor(70, 150, 250));
    } else {
        fill.setColorAt(0.0, QColor(200, 200, 200));
        fill.setColorAt(1.0, QColor(250, 250, 250));
    }
    p.fillPath(pill, fill);
    p.setPen(QPen(QColor(90, 90, 90), 1.0));
    p.drawPath(pill);

    QFont f = font();
    f.setPixelSize(14);
    f.setBold(true);
    p.setFont(f);
    // The knob is a circle as tall as the track, 26 points for the 27-point height. The text is
    // centred in the remaining width, on the side away from the knob.
    const double knob = track.height();
    if (m_bOn) {
        p.setPen(Qt::white);
        p.drawText(QRectF(track.left(), track.top(), track.width() - knob, track.height()), Qt::AlignCenter,
                   QStringLiteral("ON"));
    } else {
        p.setPen(QColor(110, 110, 110));
        p.drawText(QRectF(track.left() + knob, track.top(), track.width() - knob, track.height()), Qt::AlignCenter,
                   QStringLiteral("OFF"));
    }

    const QRectF knobRect(m_bOn ? track.right() - knob : track.left(), track.top(), knob, knob);
    QLinearGradient knobFill(0, 0, 0, height());
    knobFill.setColorAt(0.0, m_bPressed ? QColor(210, 210, 210) : QColor(250, 250, 250));
    knobFill.setColorAt(1.0, QColor(205, 205, 205));
    p.setBrush(knobFill);
    p.setPen(QPen(QColor(120, 120, 120), 1.0));
    p.drawEllipse(knobRect);
}

void Switch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_bPressed = true;
    update();
}

void Switch::mouseReleaseEvent(QMouseEvent* event)
{
    // Clears the pressed look on every release, including releases that do not toggle.
    const bool pressed = m_bPressed;
    m_bPressed = false;
    update();
    // Only a release that follows a press here, uses the left button and lands inside the bounds
    // counts as a tap.
    if (!pressed || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // No update is needed after the flip: the one requested above has not run yet and will paint
    // the new state.
    m_bOn = !m_bOn;
    if (m_valueChanged)
        m_valueChanged(m_bOn);
}

void Switch::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace platform
