/*
 * Draws a row of equal segments and turns left-button press and release pairs into selections.
 * mousePressEvent records the segment under the press in m_pressed, and paintEvent shades the
 * pressed and selected segments. mouseReleaseEvent selects a segment only when the release lands
 * on the one pressed, then calls the value-changed action. The setters store a value and repaint,
 * and never call the action.
 */
#include "platform/SegmentedControl.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace platform {

namespace {

constexpr double kCornerRadius = 5.0;
constexpr int kFontPixels = 12;

} // namespace

SegmentedControl::SegmentedControl(const QStringList& items, const QRect& frame, QWidget* parent)
    : QWidget(parent), m_items(items)
{
    setGeometry(frame);
    // Lets what lies beneath show through outside the rounded corners instead of a filled
    // rectangle.
    setAttribute(Qt::WA_TranslucentBackground);
}

SegmentedControl::~SegmentedControl() = default;

QString SegmentedControl::titleForSegmentAtIndex(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items[index] : QString();
}

void SegmentedControl::setSelectedSegmentIndex(int index)
{
    // Every out-of-range index, including those below -1, becomes -1 (none); an unchanged index
    // skips the repaint.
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

void SegmentedControl::setSelectedTintColor(const QColor& color)
{
    m_selectedTint = color;
    update();
}

void SegmentedControl::setValueChangedAction(std::function<void(SegmentedControl*)> action)
{
    m_valueChanged = std::move(action);
}

QRectF SegmentedControl::segmentRect(int index) const
{
    const int n = numberOfSegments();
    if (n <= 0 || index < 0 || index >= n)
        return QRectF();
    // Dividing as a double lets segments share leftover pixels: 100 px in 3 segments gives 33.33
    // each, and the last ends at the right edge.
    const double w = double(width()) / n;
    return QRectF(index * w, 0, w, height());
}

int SegmentedControl::segmentAt(const QPointF& pos) const
{
    if (!QRectF(rect()).contains(pos))
        return -1;
    for (int i = 0; i < numberOfSegments(); ++i) {
        if (segmentRect(i).contains(pos))
            return i;
    }
    return -1;
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on pixel centres, so antialiasing draws it sharp.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, kCornerRadius, kCornerRadius);

    // Unselected segments: a light gloss over the tint; the selected or
    // pressed one: the tint darkened, as if pushed in.
    QLinearGradient gloss(0, 0, 0, height());
    gloss.setColorAt(0.0, m_tint.lighter(165));
    gloss.setColorAt(0.5, m_tint.lighter(125));
    // Stops at 0.5 and 0.51 make a near-hard edge between the lighter top half and the plain lower
    // half, the gloss line.
    gloss.setColorAt(0.51, m_tint);
    gloss.setColorAt(1.0, m_tint.darker(110));
    p.fillPath(outline, gloss);

    p.save();
    // Clipping to the outline trims the square fills of the end segments to the rounded corners.
    p.setClipPath(outline);
    for (int i = 0; i < numberOfSegments(); ++i) {
        // A segment that is both selected and pressed is filled once, in the selected colour.
        if (i != m_selected && i != m_pressed)
            continue;
        // The selection shows in the accent; a held segment in the tint
        // pushed in.
        const QColor base = i == m_selected ? m_selectedTint : m_tint.darker(160);
        QLinearGradient pushed(0, 0, 0, height());
        pushed.setColorAt(0.0, base.darker(140));
        pushed.setColorAt(0.5, base.darker(105));
        pushed.setColorAt(1.0, base.lighter(115));
        p.fillRect(segmentRect(i), pushed);
    }
    p.restore();

    p.setPen(QPen(m_tint.darker(220), 1.0));
    for (int i = 1; i < numberOfSegments(); ++i) {
        // Starting at segment 1 draws one separator per inner boundary; the extra 0.5 centres the
        // 1 px line on a pixel.
        const double x = segmentRect(i).left() + 0.5;
        p.drawLine(QPointF(x, 1), QPointF(x, height() - 1));
    }
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);

    QFont f = font();
    f.setPixelSize(kFontPixels);
    f.setBold(true);
    p.setFont(f);
    for (int i = 0; i < numberOfSegments(); ++i) {
        const QRectF r = segmentRect(i).adjusted(2, 0, -2, 0);
        // Titles are elided to the segment width less 2 px padding on each side.
        const QString text = p.fontMetrics().elidedText(m_items[i], Qt::ElideRight, int(r.width()));
        p.setPen(QColor(0, 0, 0, 110));
        // A translucent dark copy 1 px higher under the white text gives an embossed look;
        // disabled text is grey instead.
        p.drawText(r.translated(0, -1), Qt::AlignCenter, text);
        p.setPen(isEnabled() ? Qt::white : QColor(160, 160, 160));
        p.drawText(r, Qt::AlignCenter, text);
    }
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons are ignored so that the parent receives them.
        event->ignore();
        return;
    }
    event->accept();
    // A press that hits no segment stores -1, so the matching release does nothing.
    m_pressed = segmentAt(event->position());
    update();
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    const int pressed = m_pressed;
    // m_pressed is cleared and the repaint queued before any early return, so the pushed look
    // never sticks.
    m_pressed = -1;
    update();
    // A non-left release, a press that hit no segment, a release on another segment, or a tap on
    // the selected segment without every-tap mode all leave the selection and action alone.
    if (event->button() != Qt::LeftButton || pressed < 0 || segmentAt(event->position()) != pressed ||
        (pressed == m_selected && !m_bActionOnEveryTap))
        return;
    // Set before the action so the action reads the new index; the update() queued above repaints
    // with it.
    m_selected = pressed;
    // The action may change the selection again (a button-like control
    // deselects itself) or close the screen: it runs from a copy.
    if (m_valueChanged) {
        const auto action = m_valueChanged;
        action(this);
    }
}

} // namespace platform
