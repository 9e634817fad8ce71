// The picker alert: a picker (320 points wide) at the bottom of its frame
// with a 44-point toolbar above it (black, translucent) holding Done on the
// right and, when asked, Cancel on the left. The rest of the frame is clear
// but takes every touch, so the screen below waits for Done. The picker's
// delegate and data source are the object given; Done and Cancel go to the
// alert's own delegate. Whoever shows the alert slides it in and out.
#pragma once

#include <QWidget>

namespace platform {
class BarButton;
class PickerView;
class PickerViewDelegate;
} // namespace platform

class PickerAlertView;

class PickerAlertViewDelegate {
public:
    virtual ~PickerAlertViewDelegate() = default;
    virtual void pickerAlertViewDone(PickerAlertView* view) = 0;
    virtual void pickerAlertViewCancel(PickerAlertView* view) = 0;
};

class PickerAlertView : public QWidget {
public:
    static constexpr int kToolbarHeight = 44;

    // initWithFrame:pickerDelegate:withCancel:
    PickerAlertView(const QRect& frame, platform::PickerViewDelegate* pickerDelegate, bool withCancel,
                    QWidget* parent = nullptr);

    void setDelegate(PickerAlertViewDelegate* delegate) { m_delegate = delegate; }
    platform::PickerView* picker() const { return m_picker; }
    QWidget* toolbar() const { return m_toolbar; }
    platform::BarButton* doneButton() const { return m_done; }
    platform::BarButton* cancelButton() const { return m_cancel; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();

    platform::PickerView* m_picker = nullptr;
    QWidget* m_toolbar = nullptr;
    platform::BarButton* m_done = nullptr;
    platform::BarButton* m_cancel = nullptr;
    PickerAlertViewDelegate* m_delegate = nullptr;
};
