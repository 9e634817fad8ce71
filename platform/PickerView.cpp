/*
 * Shows one wheel of rows in a widget of fixed height. m_offset is the wheel's turn in pixels, so
 * row r sits in the centre band when the offset equals r times the row height. All turns pass
 * through settleOn, which clamps the row and either animates the offset with m_settle or jumps to
 * it. It records the row in m_targetRow and calls the delegate only for turns made by the user.
 * Mouse presses, drags, releases and wheel notches produce those turns, and paintEvent draws each
 * row shifted by the offset. reloadAllComponents must run whenever the delegate's row count
 * changes.
 */
#include "platform/PickerView.h"

#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Used when there is no delegate and as the delegate's default height.
constexpr int kDefaultRowHeight = 40;
constexpr int kSettleMs = 150;
// A press that moves less than this is a click, not a drag.
constexpr double kDragThreshold = 4.0;

} // namespace

// The default row font is the picker's own font set to 20 pixels.
QFont PickerViewDelegate::pickerViewRowFont(PickerView* picker)
{
    QFont f = picker->font();
    f.setPixelSize(20);
    return f;
}

int PickerViewDelegate::pickerViewRowHeight(PickerView*)
{
    return kDefaultRowHeight;
}

// The height is always kHeight. Each animation frame goes through setOffset, which repaints.
// reloadAllComponents asks the delegate for its row count at once, so the delegate must already
// answer.
PickerView::PickerView(const QPoint& origin, int width, PickerViewDelegate* delegate, QWidget* parent)
    : QWidget(parent), m_delegate(delegate)
{
    setGeometry(QRect(origin, QSize(width, kHeight)));
    m_settle = new QVariantAnimation(this);
    m_settle->setDuration(kSettleMs);
    m_settle->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(m_settle, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) { setOffset(value.toDouble()); });
    reloadAllComponents();
}

PickerView::~PickerView() = default;

void PickerView::setDelegate(PickerViewDelegate* delegate)
{
    m_delegate = delegate;
    reloadAllComponents();
}

void PickerView::reloadAllComponents()
{
    // The row is read before the count changes and then clamped to the new range. Row 7 with a new
    // count of 5 lands on row 4. The delegate is not told.
    const int row = selectedRow();
    // A negative count from the delegate is treated as no rows.
    m_rowCount = m_delegate ? std::max(0, m_delegate->numberOfRowsInPickerView(this)) : 0;
    setOffset(std::clamp(row, 0, std::max(0, m_rowCount - 1)) * double(rowHeight()));
}

int PickerView::numberOfRows() const
{
    return m_rowCount;
}

int PickerView::rowHeight() const
{
    // At least 1, so the divisions by the row height elsewhere never divide by zero; const_cast is
    // needed because the delegate takes a non-const picker.
    return m_delegate ? std::max(1, m_delegate->pickerViewRowHeight(const_cast<PickerView*>(this))) : kDefaultRowHeight;
}

int PickerView::selectedRow() const
{
    if (m_rowCount == 0)
        return 0;
    // Mid-animation the offset lies between rows, so the row the settle ends on is reported.
    if (m_settle->state() == QAbstractAnimation::Running)
        return m_targetRow;
    // Rounds to the nearest row: with h 40, an offset of 70 gives 1.75 and row 2.
    return std::clamp(static_cast<int>(std::lround(m_offset / rowHeight())), 0, m_rowCount - 1);
}

void PickerView::selectRow(int row, bool animated)
{
    settleOn(row, animated, false);
}

QRectF PickerView::bandRect() const
{
    // The band is centred vertically and inset 8 pixels at each side; for height 216 and h 40, its
    // top is 88.
    const double h = rowHeight();
    return QRectF(8.0, (height() - h) / 2.0, width() - 16.0, h);
}

void PickerView::setOffset(double offset)
{
    m_offset = offset;
    update();
}

void PickerView::settleOn(int row, bool animated, bool byUser)
{
    m_settle->stop();
    // Out-of-range rows are clamped, and with no rows the target is row 0.
    row = m_rowCount == 0 ? 0 : std::clamp(row, 0, m_rowCount - 1);
    const double target = row * double(rowHeight());
    // A move of half a pixel or less jumps straight to the target instead of starting an
    // animation.
    if (animated && std::abs(target - m_offset) > 0.5) {
        m_settle->setStartValue(m_offset);
        m_settle->setEndValue(target);
        m_settle->start();
    } else {
        setOffset(target);
    }
    // The row counts as chosen at once, so a Done right after a turn takes it.
    m_targetRow = row;
    if (byUser && m_delegate && m_rowCount > 0)
        m_delegate->pickerViewDidSelectRow(this, row);
}

void PickerView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The frame of the wheel and the wheel itself, shaded towards its
    // edges as if curved.
    QLinearGradient frame(0, 0, 0, height());
    frame.setColorAt(0.0, QColor(60, 62, 72));
    frame.setColorAt(1.0, QColor(30, 31, 36));
    p.fillRect(rect(), frame);
    const QRectF wheel = QRectF(rect()).adjusted(8.0, 8.0, -8.0, -8.0);
    QLinearGradient face(0, wheel.top(), 0, wheel.bottom());
    face.setColorAt(0.0, QColor(150, 150, 150));
    face.setColorAt(0.2, QColor(245, 245, 245));
    face.setColorAt(0.8, QColor(245, 245, 245));
    face.setColorAt(1.0, QColor(150, 150, 150));
    p.fillRect(wheel, face);

    if (m_delegate && m_rowCount > 0) {
        p.save();
        p.setClipRect(wheel);
        p.setFont(m_delegate->pickerViewRowFont(this));
        p.setPen(Qt::black);
        const double h = rowHeight();
        const QRectF band = bandRect();
        // A row's top is band.top() + row*h - offset. The first row drawn is one above the first
        // whose top reaches the wheel. With offset 200, band top 88 and h 40, floor(112/40) = 2,
        // so drawing starts at row 1. The loop stops once a row's top is below the widget.
        const int first = std::max(0, static_cast<int>(std::floor((m_offset - band.top()) / h)) - 1);
        for (int row = first; row < m_rowCount; ++row) {
            const double top = band.top() + row * h - m_offset;
            if (top > height())
                break;
            p.drawText(QRectF(wheel.left(), top, wheel.width(), h), Qt::AlignCenter,
                       m_delegate->pickerViewTitleForRow(this, row));
        }
        p.restore();
    }

    // The selection band: a translucent glass strip over the middle row.
    const QRectF band = bandRect().adjusted(-2.0, 0.0, 2.0, 0.0);
    QLinearGradient glass(0, band.top(), 0, band.bottom());
    glass.setColorAt(0.0, QColor(220, 225, 255, 90));
    glass.setColorAt(0.5, QColor(170, 180, 235, 60));
    glass.setColorAt(1.0, QColor(130, 140, 210, 80));
    p.fillRect(band, glass);
    p.setPen(QPen(QColor(90, 95, 130), 1.0));
    p.drawLine(band.topLeft(), band.topRight());
    p.drawLine(band.bottomLeft(), band.bottomRight());
}

void PickerView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A touch during a settle takes the wheel where it was going, so that
    // the row just chosen stays chosen.
    if (m_settle->state() == QAbstractAnimation::Running) {
        m_settle->stop();
        setOffset(m_targetRow * double(rowHeight()));
    }
    // A press counts as a click until the pointer passes the drag threshold.
    m_bDragging = true;
    m_bMoved = false;
    m_pressY = event->position().y();
    m_pressOffset = m_offset;
}

void PickerView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_bDragging)
        return;
    const double dy = event->position().y() - m_pressY;
    // Once moved, the press stays a drag, even if the pointer returns near where it started.
    if (std::abs(dy) >= kDragThreshold)
        m_bMoved = true;
    if (!m_bMoved)
        return;
    const double maxOffset = std::max(0, m_rowCount - 1) * double(rowHeight());
    // Moving down (positive dy) lowers the offset and brings earlier rows into the band; the
    // offset is held between the first and last rows.
    setOffset(std::clamp(m_pressOffset - dy, 0.0, maxOffset));
}

void PickerView::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing another button does not end a left-button drag.
    if (!m_bDragging || event->button() != Qt::LeftButton)
        return;
    m_bDragging = false;
    if (m_bMoved) {
        settleOn(static_cast<int>(std::lround(m_offset / rowHeight())), true, true);
        return;
    }
    // A click: the row under the pointer comes into the band.
    const double y = event->position().y() - bandRect().top() + m_offset;
    // The pointer's y is measured from the band top and shifted by the offset. With band top 88, h
    // 40 and offset 80, a click at y 50 gives 42 and row 1. A click above row 0 gives a negative
    // value that settleOn clamps to row 0.
    settleOn(static_cast<int>(std::floor(y / rowHeight())), true, true);
}

void PickerView::wheelEvent(QWheelEvent* event)
{
    // A standard notch is 120 units. Smaller deltas, as from fine-grained touchpads, truncate to 0
    // and are dropped. Turning the wheel away from the user (positive y) moves to earlier rows.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0)
        return;
    settleOn(selectedRow() - steps, true, true);
}

} // namespace platform
