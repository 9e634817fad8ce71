/*
 * Builds a modal card that covers its parent and drops in as soon as it is constructed. The caller
 * then adds text, option buttons and an optional check box to the card, and finally calls
 * showWithCloseHandler. Option buttons are tracked by tag: m_buttons keeps the tags in the order
 * they were added, and m_captions maps a tag to its caption label. Each tap re-styles every option
 * so that only one looks selected. The closing button, Enter and Esc all lead to closeBox, which
 * gives the selected tag to the handler at most once. It then slides the box out and deletes it
 * later.
 */
#include "ui/MessageBox.h"

#include "platform/AttributedTextLabel.h"
#include "platform/ImageButton.h"
#include "platform/Label.h"
#include "platform/ResourceLookup.h"
#include "platform/ViewTag.h"
#include "ui/CheckBox.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Duration of both the drop in and the slide out, in milliseconds.
constexpr int kSlideMs = 300;

// The card: the image at its natural size, or a plain white card.
class CardView : public QWidget {
public:
    // The card takes the image's size in points, rounded to whole points; a null image falls back
    // to the default size.
    explicit CardView(QWidget* parent)
        : QWidget(parent), m_image(platform::pixmapResource(QStringLiteral("messagebox.png")))
    {
        const QSizeF size = platform::pixmapPointSize(m_image);
        if (m_image.isNull())
            resize(MessageBox::kDefaultCardWidth, MessageBox::kDefaultCardHeight);
        else
            resize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!m_image.isNull()) {
            // The whole image is drawn into the whole card, whose size was taken from the image.
            painter.drawPixmap(QRectF(rect()), m_image, QRectF(m_image.rect()));
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(120, 120, 120), 1.0));
        painter.setBrush(QColor(250, 250, 250));
        // Inset by half a pixel so that the 1-pixel outline falls on whole pixels inside the
        // widget rather than being cut at its edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

private:
    QPixmap m_image;
};

// The dark rounded background of a selected option, drawn for a button of the given size in
// points.
QPixmap optionBackground(const QSize& size)
{
    // Drawn at twice the button's size and used at scale 2.
    QPixmap pixmap(size * 2);
    // At a device pixel ratio of 2 the painter works in points, so the rectangle below is the
    // button's own size, not twice it.
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(18, 84, 131));
    painter.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 10, 10);
    return pixmap;
}

} // namespace

MessageBox::MessageBox(QWidget* parent) : QWidget(parent), m_parent(parent)
{
    Q_ASSERT(parent);
    // Without a parent (only when the assertion is compiled out) the box takes a 320 by 480 area.
    const QRect bounds = parent ? parent->rect() : QRect(0, 0, 320, 480);
    setGeometry(bounds);
    m_msgBoxView = new CardView(this);
    m_msgBoxView->setObjectName(QStringLiteral("messageBoxCard"));
    // The card sits in the middle of the covered area, for example at (160, 240) for a 320 by 480
    // parent.
    platform::centerView(m_msgBoxView, bounds.width() / 2.0, bounds.height() / 2.0);

    // Drops in from one box height above its place.
    m_slide = new QPropertyAnimation(this, "pos", this);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::InOutQuad);
    m_slide->setStartValue(QPoint(bounds.x(), bounds.y() - bounds.height()));
    m_slide->setEndValue(bounds.topLeft());
    // Moved to the start position before show, so the first frame already appears a full height
    // above, e.g. at y = -480 for a 480-high parent.
    move(bounds.x(), bounds.y() - bounds.height());
    raise();
    show();
    // Strong focus lets keyPressEvent receive Enter and Esc.
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
    m_slide->start();
}

MessageBox::~MessageBox() = default;

// Each call adds another label to the card; text from earlier calls stays.
void MessageBox::setText(const QString& text, const QString& highlightText, const QRect& frame)
{
    auto* label = new platform::AttributedTextLabel(frame, m_msgBoxView);
    label->setObjectName(QStringLiteral("messageText"));
    QFont font = label->font();
    font.setPixelSize(16);
    font.setBold(true);
    label->setFont(font);
    label->setText(text);
    label->setTextColor(Qt::black);
    label->setHighlight(highlightText, Qt::red);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->show();
}

void MessageBox::addButton(int tag, const QString& imageName, const QString& text, const QRect& frame)
{
    Q_ASSERT_X(m_btnCount < kMaxButtons, "MessageBox::addButton", "at most 10 buttons");
    // Without assertions, the eleventh and later buttons are dropped here, since m_buttons holds
    // only kMaxButtons tags.
    if (m_btnCount >= kMaxButtons)
        return;
    auto* button = new platform::ImageButton(m_msgBoxView);
    button->setGeometry(frame);
    platform::setViewTag(button, tag);
    // A named image makes an option button with a caption; no image makes a plain titled button.
    if (!imageName.isEmpty()) {
        button->setImage(platform::pixmapResource(imageName), platform::ImageButton::Normal);
        // Shifts the image 5 points up, clearing the bottom strip where the caption is placed.
        button->setImageEdgeInsets(QMargins(0, -5, 0, 5));
        // The caption is 5 points wider than its button on either side: a
        // widget cannot draw outside its parent, so it lies on the card just
        // above the button (it takes no touch), at the same place.
        auto* caption = new platform::Label(
            text, QRect(frame.x() - 5, frame.y() + frame.height() - 15, frame.width() + 10, 15), m_msgBoxView);
        caption->setObjectName(QStringLiteral("caption"));
        caption->setFontSize(10);
        // A caption wider than its place takes a smaller font rather than
        // losing letters at both ends (a few points kept for the label's
        // own margins).
        for (int size = 9; size >= 7 && caption->fontMetrics().horizontalAdvance(text) > caption->width() - 8; --size)
            caption->setFontSize(size);
        caption->setTextColor(Qt::black);
        caption->setAlignment(Qt::AlignCenter);
        // The selected look is only stored here; onButtonClicked copies it into the normal state
        // of whichever option is chosen.
        button->setBackgroundImage(optionBackground(frame.size()), platform::ImageButton::Selected);
        // A second button with the same tag replaces the first one's caption in the map.
        m_captions[tag] = caption;
    } else {
        button->setRoundedRectStyle(true);
        button->setText(text);
        QFont font = button->font();
        font.setPixelSize(15);
        font.setBold(true);
        button->setFont(font);
    }
    // The tap goes to onButtonClicked, which treats the close tag differently from the options.
    button->setTouchUpInsideAction([this](platform::ImageButton* b) { onButtonClicked(b); });
    button->show();
    // Keeps the caption on top of its button so it is not hidden behind it.
    if (QLabel* caption = captionLabel(tag)) {
        caption->show();
        caption->raise();
    }
    // Recorded in the order added; showWithCloseHandler selects the first recorded tag.
    m_buttons[static_cast<size_t>(m_btnCount++)] = tag;
}

void MessageBox::setDoNotShowAgain(const QString& text, const QRect& frame)
{
    // A newly added check box always starts unticked.
    m_bShowPopup = true;
    // A second call replaces the earlier check button; deleting a null pointer does nothing.
    delete m_checkButton;
    m_checkButton = new platform::ImageButton(m_msgBoxView);
    m_checkButton->setObjectName(QStringLiteral("doNotShowAgain"));
    // The check button is always 30 by 30 at the frame's origin, whatever size the frame has.
    m_checkButton->setGeometry(frame.x(), frame.y(), 30, 30);
    m_checkButton->setImage(checkBoxPixmap(false), platform::ImageButton::Normal);
    m_checkButton->setTouchUpInsideAction([this](platform::ImageButton*) { onCheckDoNotShowAgain(); });
    m_checkButton->show();

    // The text keeps to the card (widgets clip their children): it wraps
    // rather than run over the card's right edge.
    QRect textFrame = frame.translated(30, 6);
    // Example: a 280-wide card and a frame at x 20, 300 wide give text at x 50, clamped to 280 -
    // 10 - 50 = 220 wide; the width never drops below 30.
    textFrame.setWidth(std::max(30, std::min(textFrame.width(), m_msgBoxView->width() - 10 - textFrame.x())));
    auto* label = new platform::AttributedTextLabel(textFrame, m_msgBoxView);
    label->setObjectName(QStringLiteral("doNotShowAgainText"));
    QFont font = label->font();
    font.setPixelSize(11);
    label->setFont(font);
    label->setText(text);
    label->setTextColor(QColor(1, 85, 141));
    label->show();
}

bool MessageBox::isDoNotShowAgainChecked() const
{
    // Ticked means m_bShowPopup is false.
    return !m_bShowPopup;
}

void MessageBox::onCheckDoNotShowAgain()
{
    // Each tap flips the state and redraws the box's image to match.
    m_bShowPopup = !m_bShowPopup;
    if (m_checkButton)
        m_checkButton->setImage(checkBoxPixmap(!m_bShowPopup), platform::ImageButton::Normal);
}

void MessageBox::showWithCloseHandler(std::function<void(int)> handler)
{
    // A closing button added first closes the box here, before the handler
    // is kept: callers add the options first.
    if (m_btnCount > 0)
        onButtonClicked(buttonWithTag(m_buttons[0]));
    m_closeHandler = std::move(handler);
}

void MessageBox::onButtonClicked(platform::ImageButton* button)
{
    // Ignores a null button and any tap once closing has begun.
    if (!button || m_bClosing)
        return;
    const int tag = platform::viewTag(button);
    // The closing button closes the box without changing the selection.
    if (tag == kCloseButtonTag) {
        closeBox();
        return;
    }
    // The tapped option becomes the one reported to the close handler.
    m_selectedBtn = tag;
    for (int i = 0; i < m_btnCount; ++i) {
        platform::ImageButton* b = buttonWithTag(m_buttons[static_cast<size_t>(i)]);
        if (!b)
            continue;
        const bool selected = platform::viewTag(b) == tag;
        b->setSelected(selected);
        // The selected option shows its stored Selected image as its normal background; the others
        // get an empty pixmap. Plain buttons have no Selected image, so they stay unhighlighted
        // either way.
        b->setBackgroundImage(selected ? b->backgroundImage(platform::ImageButton::Selected) : QPixmap(),
                              platform::ImageButton::Normal);
        if (QLabel* caption = captionLabel(platform::viewTag(b))) {
            QPalette palette = caption->palette();
            // White caption text sits on the dark selected background; black text on the card.
            palette.setColor(QPalette::WindowText, selected ? Qt::white : Qt::black);
            caption->setPalette(palette);
        }
    }
}

void MessageBox::closeBox()
{
    // Once: a second tap during the slide out must not run the handler again.
    m_bClosing = true;
    if (m_closeHandler) {
        // Moved out and cleared before the call, so a handler that re-enters cannot run a second
        // time.
        const auto handler = std::move(m_closeHandler);
        m_closeHandler = nullptr;
        handler(m_selectedBtn);
    }
    // Stopping first ends a drop in that is still running; the slide out then goes from wherever
    // the box is now to one box height above.
    m_slide->stop();
    m_slide->setStartValue(pos());
    m_slide->setEndValue(QPoint(pos().x(), pos().y() - height()));
    // Made only once, because every path into closeBox first checks m_bClosing.
    connect(m_slide, &QPropertyAnimation::finished, this, [this] {
        hide();
        deleteLater();
    });
    m_slide->start();
}

int MessageBox::selectedButton() const
{
    return m_selectedBtn;
}

platform::ImageButton* MessageBox::buttonWithTag(int tag) const
{
    // Only direct children of the card are searched, and the check button is skipped; the first
    // child with the tag wins.
    for (auto* b : m_msgBoxView->findChildren<platform::ImageButton*>(Qt::FindDirectChildrenOnly)) {
        if (b != m_checkButton && platform::viewTag(b) == tag)
            return b;
    }
    return nullptr;
}

QLabel* MessageBox::captionLabel(int tag) const
{
    const auto it = m_captions.find(tag);
    // A caption that has been deleted reads as null through the QPointer.
    return it == m_captions.end() ? nullptr : it->second.data();
}

platform::ImageButton* MessageBox::doNotShowAgainButton() const
{
    return m_checkButton;
}

QWidget* MessageBox::cardView() const
{
    return m_msgBoxView;
}

bool MessageBox::isClosing() const
{
    return m_bClosing;
}

// Modal: taps outside the card stop here.
void MessageBox::mousePressEvent(QMouseEvent* event)
{
    // Accepting the event keeps it from reaching the widgets behind the box.
    event->accept();
}

void MessageBox::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void MessageBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void MessageBox::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void MessageBox::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void MessageBox::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
        // Ignored once the slide out has begun; every key is accepted either way.
        if (!m_bClosing)
            closeBox();
        break;
    default: break;
    }
    event->accept();
}
