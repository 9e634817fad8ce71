/*
 * Paints a text in one colour, with the first occurrence of a highlight string in another.
 * layoutText builds a fresh QTextLayout for every paint and every geometry query. highlightRange
 * finds the highlight, and layoutText wraps the text to the widget width and works out the
 * vertical offset. highlightRect and textRect measure that same layout, so their rectangles match
 * what paintEvent draws, and every setter repaints.
 */
#include "platform/AttributedTextLabel.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace platform {

AttributedTextLabel::AttributedTextLabel(QWidget* parent) : QWidget(parent)
{
    // The label takes no mouse events; they go to the widget below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

AttributedTextLabel::AttributedTextLabel(const QRect& frame, QWidget* parent) : AttributedTextLabel(parent)
{
    setGeometry(frame);
}

void AttributedTextLabel::setText(const QString& text)
{
    m_text = text;
    update();
}

QString AttributedTextLabel::text() const
{
    return m_text;
}

void AttributedTextLabel::setTextColor(const QColor& color)
{
    m_textColor = color;
    update();
}

QColor AttributedTextLabel::textColor() const
{
    return m_textColor;
}

void AttributedTextLabel::setHighlight(const QString& highlight, const QColor& color)
{
    m_highlight = highlight;
    m_highlightColor = color;
    update();
}

QString AttributedTextLabel::highlight() const
{
    return m_highlight;
}

void AttributedTextLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

Qt::Alignment AttributedTextLabel::alignment() const
{
    return m_alignment;
}

void AttributedTextLabel::setWordWrap(bool on)
{
    m_bWordWrap = on;
    update();
}

bool AttributedTextLabel::wordWrap() const
{
    return m_bWordWrap;
}

std::pair<int, int> AttributedTextLabel::highlightRange() const
{
    // The result is {-1, 0} when no highlight is set or it does not occur. Only the first
    // occurrence counts: "Hello world" with "o" gives {4, 1}.
    if (m_highlight.isEmpty())
        return {-1, 0};
    const int start = static_cast<int>(m_text.indexOf(m_highlight));
    return {start, start < 0 ? 0 : static_cast<int>(m_highlight.size())};
}

void AttributedTextLabel::layoutText(QTextLayout& layout, QPointF& origin) const
{
    QString text = m_text;
    // QTextLayout breaks lines at QChar::LineSeparator rather than '\n'. The swap replaces one
    // character with one, so positions found in m_text still fit.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(font());
    QTextOption option;
    // Vertical alignment is not part of the text option; it is applied below through origin.
    option.setAlignment(m_alignment & Qt::AlignHorizontal_Mask);
    // Wrapping may also break inside a word that is too long for the width.
    option.setWrapMode(m_bWordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);

    const auto [start, length] = highlightRange();
    if (start >= 0) {
        QTextLayout::FormatRange range;
        range.start = start;
        range.length = length;
        range.format.setForeground(m_highlightColor);
        layout.setFormats({range});
    }

    layout.beginLayout();
    qreal y = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Every line gets the full widget width, and the horizontal alignment places the text
        // inside it.
        line.setLineWidth(width());
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();

    // Lines are stacked from 0, and top shifts the whole block. A height of 40 with two 15-point
    // lines (y = 30) gives 5 when centred and 10 at the bottom. A block taller than the widget
    // gives a negative top.
    qreal top = 0;
    if (m_alignment & Qt::AlignVCenter)
        top = (height() - y) / 2;
    else if (m_alignment & Qt::AlignBottom)
        top = height() - y;
    origin = QPointF(0, top);
}

QRectF AttributedTextLabel::highlightRect() const
{
    const auto [start, length] = highlightRange();
    if (start < 0)
        return QRectF();
    QTextLayout layout;
    QPointF origin;
    layoutText(layout, origin);
    QRectF united;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // The part of the highlight that falls in this line; lines it does not touch are skipped.
        const int a = std::max(start, line.textStart());
        const int b = std::min(start + length, line.textStart() + line.textLength());
        if (a >= b)
            continue;
        const qreal x1 = line.cursorToX(a);
        const qreal x2 = line.cursorToX(b);
        // min and abs keep the rectangle valid when x2 lies left of x1, as in right-to-left text.
        const QRectF part(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
        united = united.isNull() ? part : united.united(part);
    }
    // The rectangle is empty when no line holds the highlight; otherwise it is in widget
    // coordinates.
    return united.translated(origin);
}

QRectF AttributedTextLabel::textRect() const
{
    QTextLayout layout;
    QPointF origin;
    layoutText(layout, origin);
    QRectF united;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        // Each line's own text extent, not the full line width, so the alignment shows in the
        // result.
        const QRectF part(line.x() + line.cursorToX(line.textStart()), line.y(), line.naturalTextWidth(),
                          line.height());
        united = united.isNull() ? part : united.united(part);
    }
    return united.translated(origin);
}

void AttributedTextLabel::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QTextLayout layout;
    QPointF origin;
    layoutText(layout, origin);
    QPainter painter(this);
    // Text taller than the widget is cut off at its edges.
    painter.setClipRect(rect());
    // The pen colours all the text, and the format range set in layoutText overrides it for the
    // highlight.
    painter.setPen(m_textColor);
    layout.draw(&painter, origin);
}

void AttributedTextLabel::changeEvent(QEvent* event)
{
    // The layout reads font() at paint time, so a new font needs only a repaint.
    if (event->type() == QEvent::FontChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace platform
