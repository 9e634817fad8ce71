/*
 * A checkbox widget built from an image button for the box and a text label to its right. Tapping
 * the button only calls the listener. The checked state and the box image change only through
 * setCheck, so the listener decides whether to flip the box.
 */
#include "ui/CheckBox.h"

#include "platform/AttributedTextLabel.h"
#include "platform/ImageButton.h"
#include "platform/ResourceLookup.h"

#include <QPainter>
#include <QPixmap>

// Uses the resource image for the given state. When that image is missing, it draws a 30x30-point
// box on a 60x60 pixmap at pixel ratio 2, and adds a tick only when checked.
QPixmap checkBoxPixmap(bool checked)
{
    QPixmap pixmap =
        platform::pixmapResource(checked ? QStringLiteral("checkbox_sel.png") : QStringLiteral("checkbox.png"));
    if (!pixmap.isNull())
        return pixmap;
    // The rounded box spans points 6 to 24, leaving a 6-point margin inside the 30-point button.
    pixmap = QPixmap(60, 60);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(1, 85, 141), 1.5));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(6, 6, 18, 18), 3, 3);
    if (checked) {
        painter.setPen(QPen(QColor(1, 85, 141), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(10, 15), QPointF(14, 20), QPointF(21, 9)}));
    }
    return pixmap;
}

CheckBox::CheckBox(const QString& text, const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
    m_checkButton = new platform::ImageButton(this);
    m_checkButton->setObjectName(QStringLiteral("checkButton"));
    m_checkButton->setGeometry(0, 0, 30, 30);
    // A new box always starts unchecked; callers set the real state with setCheck afterwards.
    m_checkButton->setImage(checkBoxPixmap(false), platform::ImageButton::Normal);
    m_checkButton->setTouchUpInsideAction([this](platform::ImageButton*) { onCheck(); });

    // The label takes the frame's width minus the 30-point button. For example, a 200-wide frame
    // leaves 170 points for the text.
    m_label = new platform::AttributedTextLabel(QRect(30, 0, frame.width() - 30, frame.height()), this);
    m_label->setText(text);
    m_label->setTextColor(QColor(1, 85, 141));
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont font = m_label->font();
    font.setPixelSize(14);
    m_label->setFont(font);
}

CheckBox::~CheckBox() = default;

void CheckBox::setListener(std::function<void(CheckBox*)> listener)
{
    m_listener = std::move(listener);
}

bool CheckBox::isChecked() const
{
    return m_bChecked;
}

void CheckBox::setCheck(bool checked)
{
    // Updates the state and the image but never calls the listener, so a listener can call this
    // without recursing.
    m_bChecked = checked;
    m_checkButton->setImage(checkBoxPixmap(checked), platform::ImageButton::Normal);
}

platform::ImageButton* CheckBox::checkButton() const
{
    return m_checkButton;
}

platform::AttributedTextLabel* CheckBox::textLabel() const
{
    return m_label;
}

void CheckBox::onCheck()
{
    if (m_listener) {
        // The listener is called through a copy, so it can replace itself with setListener while
        // it runs without destroying the function being executed.
        const auto listener = m_listener;
        listener(this);
    }
}
