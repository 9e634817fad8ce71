#include "platform/SegmentedControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace platform {

namespace {
constexpr double kRadius = 5.0;
constexpr int kFontPixels = 12;
} // namespace

SegmentedControl::SegmentedControl(const QStringList& items, const QRect& frame, QWidget* parent)
    : QWidget(parent), m_items(items)
{
    setGeometry(frame);
    setAttribute(Qt::WA_TranslucentBackground);
}

SegmentedControl::~SegmentedControl() = default;

QString SegmentedControl::titleForSegmentAtIndex(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : QString();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    if (index < -1 || index >= numberOfSegments())
        index = -1;
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

void SegmentedControl::setTintColor(const QColor& color)
{
    m_tint = color;
    update();
}

QRectF SegmentedControl::segmentRect(int index) const
{
    const int n = numberOfSegments();
    if (n <= 0 || index < 0 || index >= n)
        return QRectF();
    const double w = double(width()) / n;
    return QRectF(index * w, 0, w, height());
}

void SegmentedControl::setValueChangedAction(std::function<void(SegmentedControl*)> action)
{
    m_valueChanged = std::move(action);
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    for (int i = 0; i < numberOfSegments(); ++i) {
        if (!segmentRect(i).contains(event->position()))
            continue;
        if (i == m_selected)
            return;
        m_selected = i;
        update();
        if (m_valueChanged) {
            const auto action = m_valueChanged;
            action(this);
        }
        return;
    }
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(bounds, kRadius, kRadius);

    // Bar style: the tint as a soft vertical gradient, the selected segment darker.
    QLinearGradient normal(0, 0, 0, height());
    normal.setColorAt(0, m_tint.lighter(150));
    normal.setColorAt(1, m_tint);
    painter.fillPath(outline, normal);
    if (const QRectF sel = segmentRect(m_selected); !sel.isEmpty()) {
        QPainterPath selected;
        selected.addRect(sel);
        QLinearGradient dark(0, 0, 0, height());
        dark.setColorAt(0, m_tint.darker(170));
        dark.setColorAt(1, m_tint.darker(130));
        painter.fillPath(outline.intersected(selected), dark);
    }
    painter.setPen(QPen(m_tint.darker(200), 1));
    painter.drawPath(outline);
    for (int i = 1; i < numberOfSegments(); ++i) {
        const double x = segmentRect(i).left();
        painter.drawLine(QPointF(x, bounds.top()), QPointF(x, bounds.bottom()));
    }

    QFont font = this->font();
    font.setPixelSize(kFontPixels);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (int i = 0; i < numberOfSegments(); ++i)
        painter.drawText(segmentRect(i), Qt::AlignCenter | Qt::TextSingleLine, m_items[i]);
}

} // namespace platform
