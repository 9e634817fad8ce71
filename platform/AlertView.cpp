/*
 * Builds a modal alert as an overlay that covers a whole window. The constructor creates the card
 * with its labels and buttons while the alert is hidden. show parents the alert to a window,
 * covers it and follows its resizes through an event filter, and layoutCard places the labels and
 * buttons and centres the card. A button tap, Enter or Esc goes through
 * dismissWithClickedButtonIndex, which runs the handlers once and then hides and deletes the
 * alert. Shown, undismissed alerts sit in the shared liveAlerts list, and mouse, wheel and key
 * events are accepted so none reaches the window below.
 */
#include "platform/AlertView.h"

#include "platform/ImageButton.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

namespace platform {

namespace {

constexpr int kCardWidth = 270;
constexpr int kPadding = 16;
constexpr int kButtonHeight = 44;

// Alerts in the order they were shown: show appends an alert, and dismissal and the destructor
// remove it.
QList<AlertView*>& liveAlerts()
{
    static QList<AlertView*> alerts;
    return alerts;
}

QPixmap solidPixmap(const QColor& color)
{
    QPixmap pixmap(1, 1);
    pixmap.fill(color);
    return pixmap;
}

// The window an alert goes over when show gets no widget: the active window, else the first
// visible top-level widget that is not itself an alert, else null.
QWidget* defaultWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !dynamic_cast<AlertView*>(w))
            return w;
    }
    return nullptr;
}

} // namespace

AlertView::AlertView(const QString& title, const QString& message, const QString& cancelButtonTitle,
                     const QStringList& otherButtonTitles)
    : m_title(title), m_message(message)
{
    // Index 0 belongs to the cancel button only when its title is non-empty. "Cancel" with others
    // {"OK"} gives titles [Cancel, OK]. An empty cancel title with {"OK"} gives [OK] and
    // cancelButtonIndex -1.
    m_bHasCancel = !cancelButtonTitle.isEmpty();
    if (m_bHasCancel)
        m_buttonTitles << cancelButtonTitle;
    m_buttonTitles << otherButtonTitles;

    // The alert stays hidden until show, so building its children does not put it on screen.
    hide();

    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("alertCard"));

    // Labels are named so layoutCard can find them again. An empty text leaves its label hidden,
    // and layoutCard skips it.
    auto makeLabel = [this](const QString& text, int pixelSize, bool bold, const char* name) {
        auto* label = new QLabel(text, m_card);
        label->setObjectName(QLatin1String(name));
        QFont font = label->font();
        font.setPixelSize(pixelSize);
        font.setBold(bold);
        label->setFont(font);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(palette);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->setVisible(!text.isEmpty());
        return label;
    };
    makeLabel(m_title, 17, true, "alertTitle");
    makeLabel(m_message, 14, false, "alertMessage");

    for (int i = 0; i < m_buttonTitles.size(); ++i) {
        auto* button = new ImageButton(m_card);
        button->setText(m_buttonTitles[i]);
        QFont font = button->font();
        font.setPixelSize(17);
        // Only the cancel button is bold.
        font.setBold(m_bHasCancel && i == 0);
        button->setFont(font);
        button->setTitleColor(QColor(21, 113, 232), ImageButton::Normal);
        button->setBackgroundImage(solidPixmap(QColor(218, 218, 222)), ImageButton::Highlighted);
        // Each button reports its own position in m_buttonTitles, the same index the handlers
        // receive.
        button->setTouchUpInsideAction([this, i](ImageButton*) { dismissWithClickedButtonIndex(i); });
        m_buttons.push_back(button);
    }
}

AlertView::~AlertView()
{
    // This also covers an alert deleted without being dismissed, so visibleAlerts does not list a
    // destroyed alert.
    liveAlerts().removeAll(this);
    // m_window is a QPointer, so the filter is removed only while the window still exists.
    if (m_window)
        m_window->removeEventFilter(this);
}

void AlertView::setTag(int tag)
{
    m_tag = tag;
}

int AlertView::tag() const
{
    return m_tag;
}

int AlertView::cancelButtonIndex() const
{
    return m_bHasCancel ? 0 : -1;
}

int AlertView::firstOtherButtonIndex() const
{
    const int first = m_bHasCancel ? 1 : 0;
    // With only a cancel button, first is 1 and the size is 1, so the result is -1.
    return first < m_buttonTitles.size() ? first : -1;
}

int AlertView::numberOfButtons() const
{
    return static_cast<int>(m_buttonTitles.size());
}

QString AlertView::buttonTitleAtIndex(int index) const
{
    return index >= 0 && index < m_buttonTitles.size() ? m_buttonTitles[index] : QString();
}

QString AlertView::title() const
{
    return m_title;
}

QString AlertView::message() const
{
    return m_message;
}

void AlertView::setClickedButtonHandler(std::function<void(AlertView*, int)> handler)
{
    m_clicked = std::move(handler);
}

void AlertView::setWillDismissHandler(std::function<void(AlertView*, int)> handler)
{
    m_willDismiss = std::move(handler);
}

void AlertView::show(QWidget* over)
{
    // An alert is shown at most once, and never after it was dismissed.
    if (m_bShown || m_bDismissed)
        return;
    m_bShown = true;
    QWidget* window = over ? over->window() : defaultWindow();
    if (window) {
        m_window = window;
        setParent(window);
        // The alert covers the whole window so that the dimming and the swallowed events span all
        // of it, and the event filter keeps it at that size.
        setGeometry(window->rect());
        window->installEventFilter(this);
    } else {
        // Nothing on screen to lay it over: it becomes a window of its own.
        resize(320, 480);
    }
    layoutCard();
    liveAlerts().append(this);
    raise();
    QWidget::show();
    // The keys come here while it is up (Enter, Esc).
    setFocusPolicy(Qt::StrongFocus);
    setFocus(Qt::OtherFocusReason);
}

void AlertView::dismissWithClickedButtonIndex(int index)
{
    if (m_bDismissed)
        return;
    // This is set before the handlers run, so a handler that calls this method again, or a key
    // press during the handlers, does nothing.
    m_bDismissed = true;
    // The handlers may show another alert or tear down the screen below;
    // this one is gone from the list of visible alerts first.
    liveAlerts().removeAll(this);
    // The handlers are moved out and cleared so each runs only once, and whatever they captured
    // lives in these local copies even if the alert is deleted meanwhile.
    auto clicked = std::move(m_clicked);
    auto willDismiss = std::move(m_willDismiss);
    m_clicked = nullptr;
    m_willDismiss = nullptr;
    // A handler may delete this alert, directly or by deleting the window it is a child of. self
    // then turns null and nothing more touches the alert.
    QPointer<AlertView> self(this);
    if (clicked)
        clicked(this, index);
    if (self && willDismiss)
        willDismiss(this, index);
    if (self) {
        hide();
        // Deletion is deferred because the call usually comes from inside a button's tap action,
        // and that button is a child of this alert.
        deleteLater();
    }
}

QAbstractButton* AlertView::buttonAtIndex(int index) const
{
    return index >= 0 && index < static_cast<int>(m_buttons.size()) ? m_buttons[static_cast<size_t>(index)] : nullptr;
}

QWidget* AlertView::cardView() const
{
    return m_card;
}

QList<AlertView*> AlertView::visibleAlerts()
{
    return liveAlerts();
}

void AlertView::layoutCard()
{
    // The card is 270 wide minus whatever the window lacks: a 320-wide window gives min(270, 288)
    // = 270, a 200-wide one gives 168, and the width never goes below 120.
    const int cardWidth = std::min(kCardWidth, std::max(120, width() - 2 * kPadding));
    const int textWidth = cardWidth - 2 * kPadding;
    int y = kPadding + 4;
    for (const char* name : {"alertTitle", "alertMessage"}) {
        auto* label = m_card->findChild<QLabel*>(QLatin1String(name));
        if (!label || label->text().isEmpty())
            continue;
        // The label's height for the wrapped text at textWidth, measured inside a box tall enough
        // never to cut it.
        const QRect needed =
            QFontMetrics(label->font())
                .boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap | Qt::AlignHCenter, label->text());
        label->setGeometry(kPadding, y, textWidth, needed.height());
        y += needed.height() + 6;
    }
    // After a label this makes a 16-point gap (6 + 10) before the buttons.
    y += kPadding - 6;

    const int count = static_cast<int>(m_buttons.size());
    if (count == 2) {
        // Side by side, the cancel button (index 0) on the left.
        const int half = cardWidth / 2;
        // Each button starts 1 point lower and is 1 point shorter, which leaves the row paintEvent
        // draws the hairline in. With a 270-point card the halves span 0–135 and 136–270, and the
        // 1-point gap between them holds the vertical hairline.
        m_buttons[0]->setGeometry(0, y + 1, half, kButtonHeight - 1);
        m_buttons[1]->setGeometry(half + 1, y + 1, cardWidth - half - 1, kButtonHeight - 1);
        y += kButtonHeight;
    } else {
        // Stacked; the cancel button last.
        std::vector<int> order;
        // For example, a cancel button and two others give the order 1, 2, 0.
        for (int i = m_bHasCancel ? 1 : 0; i < count; ++i)
            order.push_back(i);
        if (m_bHasCancel)
            order.push_back(0);
        for (int index : order) {
            m_buttons[static_cast<size_t>(index)]->setGeometry(0, y + 1, cardWidth, kButtonHeight - 1);
            y += kButtonHeight;
        }
    }
    // The card is exactly as tall as the content stacked above and is centred in the alert.
    m_card->setGeometry((width() - cardWidth) / 2, (height() - y) / 2, cardWidth, y);
}

bool AlertView::eventFilter(QObject* watched, QEvent* event)
{
    // The event is passed on afterwards, so the window still handles its own resize.
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
        layoutCard();
    }
    return QWidget::eventFilter(watched, event);
}

void AlertView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Dims the whole window below, then draws the card's rounded background under its child
    // widgets.
    painter.fillRect(rect(), QColor(0, 0, 0, 100));
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = m_card->geometry();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(246, 246, 248));
    painter.drawRoundedRect(card, 12, 12);
    // Hairlines above and between the buttons.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (QAbstractButton* button : m_buttons) {
        const QRectF b = QRectF(button->geometry()).translated(card.topLeft());
        painter.fillRect(QRectF(b.left(), b.top() - 1, b.width(), 1), QColor(200, 200, 204));
        // Only a button that does not start at the card's left edge, the right one of a
        // side-by-side pair, gets a vertical line at its left.
        if (b.left() > card.left())
            painter.fillRect(QRectF(b.left() - 1, b.top(), 1, b.height()), QColor(200, 200, 204));
    }
}

// The alert is modal: whatever reaches it goes no further. (Touches are
// not taken as touches, so that they reach the buttons as mouse presses.)
void AlertView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void AlertView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void AlertView::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void AlertView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void AlertView::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void AlertView::keyPressEvent(QKeyEvent* event)
{
    const int count = numberOfButtons();
    int index = -1;
    switch (event->key()) {
    case Qt::Key_Return:
    // Enter picks the last button: [Cancel, OK] gives 1 (OK), and a lone button gives 0. With no
    // buttons the index stays -1 and nothing happens.
    case Qt::Key_Enter: index = count - 1; break;
    // Without a cancel button, Esc acts only when there is a single button. With two or more other
    // buttons it does nothing.
    case Qt::Key_Escape: index = m_bHasCancel ? cancelButtonIndex() : (count == 1 ? 0 : -1); break;
    default: break;
    }
    if (index >= 0 && !m_bDismissed)
        dismissWithClickedButtonIndex(index);
    // Modal: no key goes past it to the screen below.
    event->accept();
}

} // namespace platform
