/*
 * Draws a spinner of twelve spokes and turns it with a timer: every 80 ms the timer advances
 * m_step and repaints, so one full turn takes 960 ms. startAnimating shows and raises the widget,
 * and stopAnimating hides it again unless hiding was switched off.
 */
#include "platform/ActivityIndicator.h"

#include <QPainter>
#include <QTimer>

#include <cmath>

namespace platform {

ActivityIndicator::ActivityIndicator(QWidget* parent) : QWidget(parent), m_timer(new QTimer(this))
{
    resize(kSide, kSide);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_timer->setInterval(80);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_step = (m_step + 1) % 12;
        update();
    });
    // m_bHidesWhenStopped still holds its default here, so a new indicator starts hidden.
    if (m_bHidesWhenStopped)
        hide();
}

void ActivityIndicator::startAnimating()
{
    m_timer->start();
    show();
    raise();
}

void ActivityIndicator::stopAnimating()
{
    m_timer->stop();
    if (m_bHidesWhenStopped)
        hide();
}

bool ActivityIndicator::isAnimating() const
{
    return m_timer->isActive();
}

void ActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double outer = std::min(width(), height()) / 2.0 - 1.0;
    for (int i = 0; i < 12; ++i) {
        // Spoke m_step has age 0 and alpha 255, the one before it age 1 (237), the one just after
        // it age 11 (57).
        const int age = (m_step - i + 12) % 12;
        painter.setPen(QPen(QColor(90, 90, 90, 255 - age * 18), 2.0, Qt::SolidLine, Qt::RoundCap));
        // Spoke 0 points straight up and each next one sits 30 degrees clockwise. With a 20-point
        // side, outer is 9 and a spoke runs from 4.5 to 9 from the centre.
        const double angle = i * M_PI / 6.0;
        const QPointF dir(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + dir * (outer * 0.5), centre + dir * outer);
    }
}

} // namespace platform
