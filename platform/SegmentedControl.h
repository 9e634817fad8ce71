// The segmented control in its bar style: a row of equally wide text
// segments of which one is selected, drawn in a tint colour. Touching a
// segment selects it at once and, when that changes the selection, calls the
// value-changed action (the mouse is the finger).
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
    // -1 for none. Setting it calls no action.
    void setSelectedSegmentIndex(int index);
    int selectedSegmentIndex() const { return m_selected; }
    void setTintColor(const QColor& color);
    QColor tintColor() const { return m_tint; }
    // The frame of a segment in the control's coordinates.
    QRectF segmentRect(int index) const;

    void setValueChangedAction(std::function<void(SegmentedControl*)> action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QStringList m_items;
    int m_selected = -1;
    QColor m_tint = QColor(128, 128, 128);
    std::function<void(SegmentedControl*)> m_valueChanged;
};

} // namespace platform
