/*
 * Shows a paged help card over its parent. The constructor creates the close button, the page
 * arrows, the page label and the first scene, makes the parent stop taking mouse events, and
 * starts the drop in. Callers fill the current scene with setTitle, setImage, setText and
 * setDoNotShowAgain, call newScene before each further page, and finish with showWithCloseHandler,
 * which shows the first page. Pages turn with a curl transition; a tap moves forward and a swipe
 * to the right goes back. onClose runs the handler once, stores the check box preference, slides
 * the card out and deletes it later.
 */
#include "ui/Popup.h"

#include "platform/AttributedTextLabel.h"
#include "platform/ImageButton.h"
#include "platform/Label.h"
#include "platform/MoviePlayer.h"
#include "platform/ResourceLookup.h"
#include "platform/UserDefaults.h"
#include "platform/ViewTag.h"
#include "platform/ViewTransition.h"
#include "ui/CheckBox.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

const QColor kTitleColor(1, 85, 141);
const QColor kBulletTextColor(101, 68, 29);
constexpr int kTextPixelSize = 12;
// Top edge of every scene's picture in points; the picture is centred horizontally.
constexpr int kImageTop = 62;

// A pixmap's size in points, rounded to whole points.
QSize pointSize(const QPixmap& pixmap)
{
    const QSizeF size = platform::pixmapPointSize(pixmap);
    return QSize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));
}

// A picture that takes no touch: taps on it are taps on the card.
QLabel* addPicture(const QPixmap& pixmap, const QPoint& origin, QWidget* parent)
{
    auto* picture = new QLabel(parent);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    picture->setPixmap(pixmap);
    // The label takes the picture's point size at the given origin.
    picture->setGeometry(QRect(origin, pointSize(pixmap)));
    picture->show();
    return picture;
}

// The dark disc under a page arrow, so that the bar's light arrow reads on
// the light card; drawn at twice its size for the high-resolution screen.
QPixmap arrowDisc(const QSize& size)
{
    QPixmap pixmap(size * 2);
    // At a ratio of 2 the painter works in points, so the ellipse below fills the arrow's size.
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient shade(QPointF(0, 0), QPointF(0, size.height()));
    shade.setColorAt(0, QColor(78, 88, 102));
    shade.setColorAt(1, QColor(40, 46, 56));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawEllipse(QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

// Disabled arrows are drawn faded, as the toolkit's buttons are.
void setArrowEnabled(platform::ImageButton* arrow, bool enabled)
{
    // A disabled button also takes no taps.
    arrow->setEnabled(enabled);
    if (enabled) {
        arrow->setGraphicsEffect(nullptr);
        return;
    }
    // Each call installs a new effect; Qt deletes the one it replaces.
    auto* fade = new QGraphicsOpacityEffect(arrow);
    fade->setOpacity(0.35);
    arrow->setGraphicsEffect(fade);
}

} // namespace

// The card image is loaded once and painted by paintEvent.
Popup::Popup(QWidget* parentView, QWidget* parentController)
    : QWidget(parentView),
      m_parentViewController(parentController),
      m_parent(parentView),
      m_card(platform::pixmapResource(QStringLiteral("popup.png")))
{
    Q_ASSERT(parentView);
    const QRect frame = parentView->rect();
    setGeometry(frame);
    const int w = frame.width();
    const int h = frame.height();

    // One action serves all four buttons and dispatches on the button's tag.
    auto action = [this](platform::ImageButton* button) {
        switch (platform::viewTag(button)) {
        case kCloseTag: onClose(); break;
        case kPrevTag: onPrev(); break;
        case kNextTag: onNext(); break;
        case kVideoTag: onVideoHelp(); break;
        default: break;
        }
    };
    m_closeButton = platform::makeImageButton(QStringLiteral("popup_cancel.png"),
                                              QStringLiteral("popup_cancel_down.png"), kCloseTag, action, this);
    // The close button is centred 30 points from the right edge and 30 from the top.
    platform::centerView(m_closeButton, w - 30, 30);
    m_prevButton =
        platform::makeImageButton(QStringLiteral("back.png"), QStringLiteral("back_down.png"), kPrevTag, action, this);
    // The arrows sit 30 points either side of the middle and 30 points above the bottom; a
    // 300-wide card puts them at 120 and 180.
    platform::centerView(m_prevButton, w / 2.0 - 30, h - 30);
    m_nextButton =
        platform::makeImageButton(QStringLiteral("next.png"), QStringLiteral("next_down.png"), kNextTag, action, this);
    platform::centerView(m_nextButton, w / 2.0 + 30, h - 30);
    for (platform::ImageButton* arrow : {m_prevButton, m_nextButton})
        arrow->setBackgroundImage(arrowDisc(arrow->size()), platform::ImageButton::Normal);
    // The page count sits between the two arrows.
    m_pageLabel = new platform::Label(QString(), QRect(0, 0, 40, 30), this);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setAlignment(Qt::AlignCenter);
    m_pageLabel->setFontSize(12, true);
    m_pageLabel->setTextColor(kTitleColor);
    platform::centerView(m_pageLabel, w / 2.0, h - 30);
    m_closeButton->show();
    // Paging controls stay hidden until refreshControls knows how many scenes there are.
    m_prevButton->hide();
    m_nextButton->hide();
    m_pageLabel->hide();

    // Created here so that m_scenes is never empty and the builders always have a current scene.
    newScene();

    // Drops in from one card height above while the screen under it takes
    // no touches.
    m_bParentWasTransparent = parentView->testAttribute(Qt::WA_TransparentForMouseEvents);
    parentView->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    m_bDropping = true;
    m_slide = new QPropertyAnimation(this, "pos", this);
    m_slide->setDuration(kDropMs);
    m_slide->setEasingCurve(QEasingCurve::InOutQuad);
    m_slide->setStartValue(QPoint(frame.x(), frame.y() - h));
    m_slide->setEndValue(frame.topLeft());
    // When the drop in finishes, the parent takes mouse events again.
    connect(m_slide, &QPropertyAnimation::finished, this, [this] { endDrop(); });
    move(frame.x(), frame.y() - h);
    raise();
    show();
    m_slide->start();
}

Popup::~Popup()
{
    // A popup destroyed during its drop in still gives the parent its mouse events back.
    endDrop();
    // The video belongs to the window, not to the popup: it must not play
    // on for a popup that is gone.
    if (m_moviePlayer)
        m_moviePlayer->done();
}

void Popup::endDrop()
{
    // Runs at most once per drop in.
    if (!m_bDropping)
        return;
    m_bDropping = false;
    // The QPointer is null if the parent has already gone; a parent that was already transparent
    // is left as it was.
    if (m_parent && !m_bParentWasTransparent)
        m_parent->setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

// Each scene covers the whole popup, starts hidden, and is named by its 1-based position, e.g.
// "scene2".
void Popup::newScene()
{
    auto* scene = new QWidget(this);
    scene->setObjectName(QStringLiteral("scene%1").arg(m_scenes.size() + 1));
    scene->setGeometry(rect());
    scene->hide();
    m_scenes.push_back(scene);
}

QWidget* Popup::currentBuildScene() const
{
    // Builders always add to the most recently created scene.
    return m_scenes.back();
}

QWidget* Popup::scene(int index) const
{
    // An out-of-range index, including -1 before the first page is shown, gives null.
    if (index < 0 || index >= sceneCount())
        return nullptr;
    return m_scenes[static_cast<size_t>(index)];
}

void Popup::setTitle(const QString& text)
{
    // Every title uses the same fixed frame at the card's top left.
    auto* title = new platform::Label(text, QRect(20, 18, 250, 50), currentBuildScene());
    title->setObjectName(QStringLiteral("title"));
    title->setFontSize(18, true);
    title->setTextColor(kTitleColor);
    title->show();
}

void Popup::setImage(const QString& imageName, int /*verticalSpacing*/)
{
    const QPixmap image = platform::pixmapResource(imageName);
    // Example: a 300-wide popup and a 100-point picture put it at x 100, y 62.
    QLabel* picture =
        addPicture(image, QPoint((width() - pointSize(image).width()) / 2, kImageTop), currentBuildScene());
    picture->setObjectName(QStringLiteral("image"));
}

void Popup::setText(const QString& text, const QString& highlightText, const QString& number, const QRect& frame)
{
    QWidget* scene = currentBuildScene();
    auto* label = new platform::AttributedTextLabel(frame, scene);
    label->setObjectName(QStringLiteral("text"));
    QFont font = label->font();
    font.setPixelSize(kTextPixelSize);
    label->setFont(font);
    label->setText(text);
    // A bullet ("o") line takes the brown colour; any other number gives black text.
    label->setTextColor(number == QLatin1String("o") ? kBulletTextColor : QColor(Qt::black));
    label->setHighlight(highlightText, Qt::red);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->show();

    QString badge;
    // "1" and "2" add numbered badges and "o" a bullet; any other value adds no badge.
    if (number == QLatin1String("1"))
        badge = QStringLiteral("one.png");
    else if (number == QLatin1String("2"))
        badge = QStringLiteral("two.png");
    else if (number == QLatin1String("o"))
        badge = QStringLiteral("bullet.png");
    if (badge.isEmpty())
        return;
    const QPixmap image = platform::pixmapResource(badge);
    // The badge's right edge ends 3 points left of the text, level with its top; text at x 40 with
    // a 20-wide badge puts the badge at x 17.
    QLabel* picture = addPicture(image, QPoint(frame.x() - 3 - pointSize(image).width(), frame.y()), scene);
    picture->setObjectName(QStringLiteral("badge"));
}

void Popup::setVideoHelp(const QString& fileName)
{
    m_videoHelpFile = fileName;
    // Only one video button is made; later calls just change the file it plays.
    if (m_videoButton)
        return;
    m_videoButton = platform::makeImageButton(
        QStringLiteral("video.png"), QString(), kVideoTag, [this](platform::ImageButton*) { onVideoHelp(); }, this);
    // Placed 52 points from the right edge, clear of the close button, and 15 from the top.
    m_videoButton->move(width() - m_videoButton->width() - 52, 15);
    m_videoButton->show();
    m_videoButton->raise();
}

void Popup::setDoNotShowAgain(const QString& text, const QString& prefKey, const QRect& frame)
{
    // The key is only written on close, and only when it is not empty.
    m_showPopupPrefKey = prefKey;
    m_bShowPopup = true;
    QWidget* scene = currentBuildScene();
    delete m_checkButton;
    // The check box is created in the current scene, and a later call replaces it.
    m_checkButton = new platform::ImageButton(scene);
    m_checkButton->setObjectName(QStringLiteral("doNotShowAgain"));
    m_checkButton->setGeometry(frame.x(), frame.y(), 30, 30);
    m_checkButton->setImage(checkBoxPixmap(false), platform::ImageButton::Normal);
    m_checkButton->setTouchUpInsideAction([this](platform::ImageButton*) { onCheckDoNotShowAgain(); });
    m_checkButton->show();

    // Widgets clip their children: the text wraps at the card's edge rather
    // than run over it.
    QRect textFrame = frame.translated(30, 6);
    // Same clamp as the card's width: at most up to 12 points before the right edge, and never
    // narrower than 30.
    textFrame.setWidth(std::max(30, std::min(textFrame.width(), width() - 12 - textFrame.x())));
    auto* label = new platform::AttributedTextLabel(textFrame, scene);
    label->setObjectName(QStringLiteral("doNotShowAgainText"));
    QFont font = label->font();
    font.setPixelSize(kTextPixelSize);
    label->setFont(font);
    label->setText(text);
    label->setTextColor(kTitleColor);
    label->show();
}

void Popup::showWithCloseHandler(std::function<void()> handler)
{
    m_closeHandler = std::move(handler);
    // Starting from index -1 with all scenes hidden, showScene moves to page 0 without a curl.
    for (QWidget* scene : m_scenes)
        scene->hide();
    m_curSceneIdx = -1;
    showScene(true);
}

void Popup::onNext()
{
    // Page turns are ignored once closing has begun.
    if (!m_bClosing)
        showScene(true);
}

void Popup::onPrev()
{
    if (!m_bClosing)
        showScene(false);
}

void Popup::onSwipe()
{
    // A swipe to the right turns back a page.
    onPrev();
}

void Popup::showScene(bool forward)
{
    const int outgoing = m_curSceneIdx;
    if (forward) {
        // Nothing happens at either end: there is no wrap-around.
        if (m_curSceneIdx + 1 >= sceneCount())
            return;
        ++m_curSceneIdx;
    } else {
        if (m_curSceneIdx <= 0)
            return;
        --m_curSceneIdx;
    }
    QWidget* incoming = m_scenes[static_cast<size_t>(m_curSceneIdx)];
    // The very first page appears without a transition.
    if (outgoing < 0) {
        incoming->show();
        refreshControls();
        return;
    }
    // A turn still under way ends first, so that its picture is not the
    // one the next turn starts from.
    if (m_transition)
        m_transition->finish();
    QWidget* leaving = m_scenes[static_cast<size_t>(outgoing)];
    // The curl only swaps the scenes and refreshes the controls when it ends; m_transition keeps
    // it so a later turn or close can finish it early.
    m_transition = platform::ViewTransition::run(
        this, forward ? platform::ViewTransition::Kind::CurlUp : platform::ViewTransition::Kind::CurlDown,
        platform::ViewTransition::Direction::FromRight, kCurlSeconds,
        [this, leaving, incoming] {
            leaving->hide();
            incoming->show();
            refreshControls();
        },
        {});
}

void Popup::refreshControls()
{
    // Scenes created later stack above earlier siblings, so the controls are raised again each
    // time.
    m_closeButton->raise();
    if (m_videoButton)
        m_videoButton->raise();
    // A single-page popup shows no paging controls.
    if (sceneCount() < 2) {
        m_pageLabel->hide();
        m_prevButton->hide();
        m_nextButton->hide();
        return;
    }
    // Example: the second of three pages reads "2/3".
    m_pageLabel->setText(QString::asprintf("%d/%d", m_curSceneIdx + 1, sceneCount()));
    m_pageLabel->show();
    m_pageLabel->raise();
    m_prevButton->show();
    m_prevButton->raise();
    m_nextButton->show();
    m_nextButton->raise();
    // The arrows fade at the ends: back on the first page, next on the last.
    setArrowEnabled(m_prevButton, m_curSceneIdx > 0);
    setArrowEnabled(m_nextButton, m_curSceneIdx < sceneCount() - 1);
}

platform::ImageButton* Popup::buttonWithTag(int tag) const
{
    switch (tag) {
    case kCloseTag: return m_closeButton;
    case kPrevTag: return m_prevButton;
    case kNextTag: return m_nextButton;
    case kVideoTag: return m_videoButton;
    default: return nullptr;
    }
}

platform::ViewTransition* Popup::pageTransition() const
{
    return m_transition;
}

platform::MoviePlayer* Popup::moviePlayer() const
{
    return m_moviePlayer;
}

void Popup::onCheckDoNotShowAgain()
{
    m_bShowPopup = !m_bShowPopup;
    if (m_checkButton)
        m_checkButton->setImage(checkBoxPixmap(!m_bShowPopup), platform::ImageButton::Normal);
}

void Popup::onVideoHelp()
{
    // Nothing plays without a file, while a player is already open, or during closing.
    if (m_videoHelpFile.isEmpty() || m_moviePlayer || m_bClosing)
        return;
    // The player covers the controller view when one was given, otherwise the popup's window.
    QWidget* over = m_parentViewController ? m_parentViewController : window();
    auto* player = new platform::MoviePlayer(over);
    m_moviePlayer = player;
    // Closing the player uncovers the popup as it was.
    player->play(platform::movieResourcePath(m_videoHelpFile));
}

void Popup::onClose()
{
    // Once: a second tap during the slide out must not run the handler or
    // write the key again.
    if (m_bClosing)
        return;
    m_bClosing = true;
    // Any turn still in progress is finished first, so the scenes are settled before the card
    // leaves.
    if (m_transition)
        m_transition->finish();
    if (m_closeHandler) {
        const auto handler = std::move(m_closeHandler);
        m_closeHandler = nullptr;
        handler();
    }
    // The stored value is true while the box is unticked, i.e. the popup should be shown again.
    if (!m_showPopupPrefKey.isEmpty())
        platform::UserDefaults::setBool(m_showPopupPrefKey, m_bShowPopup);
    m_slide->stop();
    // Ends a drop in that is still running and gives the parent its mouse events back.
    endDrop();
    m_slide->setStartValue(pos());
    m_slide->setEndValue(QPoint(pos().x(), pos().y() - height()));
    // Removes the endDrop connection, so the end of the slide out runs only the removal below.
    disconnect(m_slide, &QPropertyAnimation::finished, this, nullptr);
    connect(m_slide, &QPropertyAnimation::finished, this, [this] {
        if (QWidget* current = scene(m_curSceneIdx))
            current->hide();
        hide();
        deleteLater();
    });
    m_slide->start();
}

void Popup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_card.isNull()) {
        // The card image is drawn at its natural size from the top-left corner, without scaling.
        painter.drawPixmap(QPointF(0, 0), m_card);
        return;
    }
    // Without the card image: a plain white card.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(120, 120, 120), 1.0));
    painter.setBrush(QColor(248, 249, 251));
    // Inset 3.5 points, with 12-point corners.
    painter.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 12, 12);
}

void Popup::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    m_bPressed = true;
    // The press position is kept to tell a swipe from a tap on release.
    m_pressPos = event->position().toPoint();
}

void Popup::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    // A release without a press on the popup is ignored.
    if (!m_bPressed)
        return;
    m_bPressed = false;
    // Input is ignored while the card is dropping in or sliding out.
    if (m_bDropping || m_bClosing)
        return;
    const QPoint delta = event->position().toPoint() - m_pressPos;
    // A swipe must move right at least kSwipeMinDistance and more across than up or down; a delta
    // of (80, 30) counts whenever 80 reaches that minimum.
    if (delta.x() >= kSwipeMinDistance && std::abs(delta.y()) < delta.x()) {
        onSwipe();
        return;
    }
    // A tap, or a swipe to the left, turns forward.
    onNext();
}

// Modal: nothing under the card takes a touch while it is shown.
void Popup::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Accepting the event stops it from reaching anything behind the card.
    event->accept();
}

void Popup::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void Popup::wheelEvent(QWheelEvent* event)
{
    event->accept();
}
