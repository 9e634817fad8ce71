/*
 * Paints a navigation-bar button itself. The constructor fixes the button's size from the title in
 * the 12-pixel bold bar font. paintEvent fills a glossy gradient shape, a rounded rectangle or an
 * arrow for Back, and draws the title with a shadow. The clicked signal runs the action.
 */
#include "platform/BarButton.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace platform {

namespace {

constexpr int kHeight = 30;
constexpr int kMinWidth = 50;
constexpr int kPadding = 10;
constexpr int kArrow = 10; // the Back button's point

// This font is used both for sizing and for painting, so the frame fits the drawn title.
QFont barButtonFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(12);
    f.setBold(true);
    return f;
}

} // namespace

BarButton::BarButton(const QString& title, Style style, QWidget* parent) : QAbstractButton(parent), m_style(style)
{
    setText(title);
    setFocusPolicy(Qt::NoFocus);
    const int textWidth = QFontMetrics(barButtonFont(font())).horizontalAdvance(title);
    // The width is the title plus 10 on each side, plus the arrow for Back, and at least 50. A
    // 40-point title gives 60, or 70 for Back.
    const int width = std::max(kMinWidth, textWidth + 2 * kPadding + (style == Style::Back ? kArrow : 0));
    resize(width, kHeight);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
        // The action may close the screen that holds this button.
        if (m_action)
            m_action();
    });
}

void BarButton::setAction(std::function<void()> action)
{
    m_action = std::move(action);
}

void BarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a point so the 1-point border lies on pixel centres.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    if (m_style == Style::Back) {
        const double radius = 5.0;
        // The Back shape has its point at the left middle, slants out to the body kArrow to the
        // right, and has rounded right corners.
        shape.moveTo(r.left(), r.center().y());
        shape.lineTo(r.left() + kArrow, r.top());
        shape.lineTo(r.right() - radius, r.top());
        shape.quadTo(r.right(), r.top(), r.right(), r.top() + radius);
        shape.lineTo(r.right(), r.bottom() - radius);
        shape.quadTo(r.right(), r.bottom(), r.right() - radius, r.bottom());
        shape.lineTo(r.left() + kArrow, r.bottom());
        shape.closeSubpath();
    } else {
        shape.addRoundedRect(r, 5.0, 5.0);
    }
    const QColor base = m_style == Style::Done ? QColor(40, 75, 150) : QColor(55, 55, 58);
    // A pressed button is drawn darker.
    const QColor fill = isDown() ? base.darker(150) : base;
    QLinearGradient gloss(0, 0, 0, height());
    gloss.setColorAt(0.0, fill.lighter(160));
    gloss.setColorAt(0.5, fill.lighter(115));
    // The jump from 0.5 to 0.51 gives a sharp gloss edge across the middle.
    gloss.setColorAt(0.51, fill);
    gloss.setColorAt(1.0, fill.darker(110));
    p.fillPath(shape, gloss);
    p.setPen(QPen(QColor(0, 0, 0, 200), 1.0));
    p.drawPath(shape);

    p.setFont(barButtonFont(font()));
    QRectF textRect = r;
    if (m_style == Style::Back)
        textRect.setLeft(r.left() + kArrow * 0.6);
    p.setPen(QColor(0, 0, 0, 140));
    // A dark copy one point higher is drawn first, then the white title on top.
    p.drawText(textRect.translated(0, -1), Qt::AlignCenter, text());
    p.setPen(Qt::white);
    p.drawText(textRect, Qt::AlignCenter, text());
}

} // namespace platform
