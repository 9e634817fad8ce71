// The picker view: one wheel of rows, 216 points high, the selected row in
// a band across the middle. Its delegate, which is also its data source,
// gives the number of rows, each row's title and font and the row height,
// and hears of each row the user turns the wheel to.
//
// Mouse as the finger: a drag turns the wheel and the release settles it on
// the nearest row; a click above or below the band turns it to the row
// clicked; the wheel of the mouse turns it one row a notch. Only the user's
// turns reach didSelectRow; selectRow from code does not.
#pragma once

#include <QFont>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace platform {

class PickerView;

class PickerViewDelegate {
public:
    virtual ~PickerViewDelegate() = default;
    virtual int numberOfRowsInPickerView(PickerView* picker) = 0;
    virtual QString pickerViewTitleForRow(PickerView* picker, int row) = 0;
    // The font of the rows (the system font of 20 points unless told).
    virtual QFont pickerViewRowFont(PickerView* picker);
    virtual int pickerViewRowHeight(PickerView* picker);
    virtual void pickerViewDidSelectRow(PickerView* picker, int row) = 0;
};

class PickerView : public QWidget {
public:
    static constexpr int kHeight = 216;

    // The picker with its top left at origin, width wide and kHeight high.
    // The delegate must outlive it (or be cleared first).
    PickerView(const QPoint& origin, int width, PickerViewDelegate* delegate, QWidget* parent = nullptr);
    ~PickerView() override;

    void setDelegate(PickerViewDelegate* delegate);
    void reloadAllComponents();
    int numberOfRows() const;
    int rowHeight() const;
    // The row in the band (0 when there are no rows).
    int selectedRow() const;
    void selectRow(int row, bool animated);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QRectF bandRect() const;
    void setOffset(double offset);
    // Turns the wheel to row and tells the delegate when the user did it.
    void settleOn(int row, bool animated, bool byUser);

    PickerViewDelegate* m_delegate = nullptr;
    double m_offset = 0.0; // rows times row height: the wheel's turn
    int m_rowCount = 0;
    int m_targetRow = 0; // where a running settle ends
    bool m_bDragging = false;
    bool m_bMoved = false;
    double m_pressY = 0.0;
    double m_pressOffset = 0.0;
    QVariantAnimation* m_settle = nullptr;
};

} // namespace platform
