// The segmented control: a row of equally wide text segments in a rounded
// frame tinted with one colour, at most one of them selected (-1: none). A
// tap (the mouse is the finger: pressed and released on the same segment)
// selects that segment and, when that changes the selection (or on every
// tap, when asked), calls the value-changed action; a press dragged off its
// segment does nothing.
// Setting the index from code never calls the action. A control that sets
// its index back to -1 in its action works as a button.
#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace platform {

class SegmentedControl : public QWidget {
public:
    // initWithItems: — no segment selected until setSelectedSegmentIndex.
    SegmentedControl(const QStringList& items, const QRect& frame, QWidget* parent = nullptr);
    ~SegmentedControl() override;

    int numberOfSegments() const { return static_cast<int>(m_items.size()); }
    QString titleForSegmentAtIndex(int index) const;
    // -1 for none, as is an index out of range. Setting it calls no action.
    void setSelectedSegmentIndex(int index);
    int selectedSegmentIndex() const { return m_selected; }
    // The colour of the frame and of the segments.
    void setTintColor(const QColor& color);
    QColor tintColor() const { return m_tint; }
    // The colour of the selected segment.
    void setSelectedTintColor(const QColor& color);
    // The frame of a segment in the control's coordinates.
    QRectF segmentRect(int index) const;

    void setValueChangedAction(std::function<void(SegmentedControl*)> action);
    // The action also runs for a tap on the segment already selected (a
    // choice that opens something, such as a picker, can then be made again).
    void setActionOnEveryTap(bool every) { m_bActionOnEveryTap = every; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int segmentAt(const QPointF& pos) const;

    QStringList m_items;
    int m_selected = -1;
    int m_pressed = -1;
    bool m_bActionOnEveryTap = false;
    QColor m_tint{80, 80, 88};
    QColor m_selectedTint{40, 80, 160};
    std::function<void(SegmentedControl*)> m_valueChanged;
};

} // namespace platform
