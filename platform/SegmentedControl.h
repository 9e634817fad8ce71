// The segmented control: a row of equal segments with a title each, in a
// rounded frame tinted with one colour; at most one segment is selected
// (-1: none). A tap (mouse press and release inside the same segment)
// selects that segment and calls the value-changed handler, also when it
// was selected already, so that a one-segment control works as a button.
// Setting the index from code never calls the handler.
#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace platform {

class SegmentedControl : public QWidget {
public:
    SegmentedControl(const QStringList& items, const QRect& frame, QWidget* parent = nullptr);

    int numberOfSegments() const { return static_cast<int>(m_items.size()); }
    QString titleForSegmentAtIndex(int index) const;
    // -1 selects none; an index out of range is a programming error.
    void setSelectedSegmentIndex(int index);
    int selectedSegmentIndex() const { return m_selected; }
    // The colour of the frame and of the selected segment.
    void setTintColor(const QColor& color);
    QColor tintColor() const { return m_tint; }
    // The colour of the selected segment.
    void setSelectedTintColor(const QColor& color);
    // Called with the new index after a tap.
    void setValueChangedHandler(std::function<void(int index)> handler);
    // The rectangle of a segment in the control's coordinates (for taps).
    QRect segmentRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int segmentAt(const QPoint& pos) const;

    QStringList m_items;
    int m_selected = -1;
    int m_pressed = -1;
    QColor m_tint{80, 80, 88};
    QColor m_selectedTint{40, 80, 160};
    std::function<void(int)> m_valueChanged;
};

} // namespace platform
