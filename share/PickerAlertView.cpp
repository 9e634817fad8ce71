/*
 * Places a picker, centred and 320 wide, at the bottom of its frame, with a translucent toolbar
 * directly above it. The toolbar holds Done at the right and, when requested, Cancel at the left;
 * each forwards to the alert's delegate if one is set. layoutParts recomputes every position from
 * the current size, once at construction and again on each resize, and the widget itself swallows
 * presses over the whole frame.
 */
#include "share/PickerAlertView.h"

#include "platform/BarButton.h"
#include "platform/PickerView.h"
#include "ui/Localized.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kPickerWidth = 320;
constexpr int kButtonMargin = 6;

// The black translucent toolbar over the picker.
class PickerToolbar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // Dark gray tint over black at about 80 % opacity.
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0.0, QColor(80, 80, 84, 215));
        fill.setColorAt(0.5, QColor(30, 30, 32, 215));
        // The stops at 0.5 and 0.51 make a sharp change halfway down, so the bar looks two-toned
        // rather than evenly shaded.
        fill.setColorAt(0.51, QColor(10, 10, 10, 215));
        fill.setColorAt(1.0, QColor(0, 0, 0, 215));
        p.fillRect(rect(), fill);
    }
};

} // namespace

PickerAlertView::PickerAlertView(const QRect& frame, platform::PickerViewDelegate* pickerDelegate, bool withCancel,
                                 QWidget* parent)
    : QWidget(parent)
{
    setGeometry(frame);
    m_toolbar = new PickerToolbar(this);
    m_done = new platform::BarButton(localized("DONE"), platform::BarButton::Style::Done, m_toolbar);
    // The delegate is read at tap time, so clearing it silences the buttons.
    m_done->setAction([this] {
        if (m_delegate)
            m_delegate->pickerAlertViewDone(this);
    });
    if (withCancel) {
        m_cancel = new platform::BarButton(localized("CANCEL"), platform::BarButton::Style::Bordered, m_toolbar);
        m_cancel->setAction([this] {
            if (m_delegate)
                m_delegate->pickerAlertViewCancel(this);
        });
    }
    // Placed at 0,0 for now; layoutParts moves it to the bottom.
    m_picker = new platform::PickerView(QPoint(0, 0), kPickerWidth, pickerDelegate, this);
    layoutParts();
}

void PickerAlertView::layoutParts()
{
    const int pickerTop = height() - platform::PickerView::kHeight;
    // Centred across the frame; a 320-wide frame puts it at x = 0.
    m_picker->move((width() - kPickerWidth) / 2, pickerTop);
    // The toolbar sits exactly 44 points above the picker's top, across the full width.
    m_toolbar->setGeometry(0, pickerTop - kToolbarHeight, width(), kToolbarHeight);
    // Done is right-aligned 6 points from the edge and centred in the 44-point bar.
    m_done->move(width() - kButtonMargin - m_done->width(), (kToolbarHeight - m_done->height()) / 2);
    if (m_cancel)
        m_cancel->move(kButtonMargin, (kToolbarHeight - m_cancel->height()) / 2);
}

void PickerAlertView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void PickerAlertView::mousePressEvent(QMouseEvent* event)
{
    // The clear part above the toolbar keeps touches from the screen below.
    event->accept();
}
