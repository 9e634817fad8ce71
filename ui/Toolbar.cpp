/*
 * Draws a bar of image buttons and routes their presses. setImageButtons lays the buttons out at
 * the current item size, either from the left margin or packed against the right one, and moves
 * them into a sideways-scrolling strip when they are wider than the bar. setRadio and
 * setToggleButtons then mark tags whose buttons change selection on touch-down, and a touch-up
 * reaches the command handler on a later event-loop turn. The shadow and the sub-toolbar arrow are
 * siblings in the bar's parent, kept beside the bar by its move, resize, show and parent-change
 * events. Each caption is a sibling of its button and is placed by the bar's event filter.
 */
#include "ui/Toolbar.h"

#include "platform/ImageButton.h"
#include "platform/Label.h"
#include "platform/ResourceLookup.h"
#include "platform/ViewTag.h"
#include "ui/Localized.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFont>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using platform::ImageButton;

namespace {

// Fill of the rounded background that a selected radio or toggle button shows (see
// setSelectedBtnBgColor).
const QColor kSelectedBackground(18, 84, 131);
// Dynamic property on a caption label holding its height; it is set when the label is made and
// read back by placeCaption.
const char* const kCaptionHeightProperty = "captionHeight";

// Puts w in its parent's stacking order directly above (or below) view.
void stackNextTo(QWidget* w, QWidget* view, bool above)
{
    if (!above) {
        w->stackUnder(view);
        return;
    }
    // Children are listed bottom first, so stacking w under the first widget after view (skipping
    // w itself and windows) puts it just above view. When nothing follows view, w is raised to the
    // top. view must have a parent widget.
    const QObjectList& siblings = view->parentWidget()->children();
    for (qsizetype i = siblings.indexOf(view) + 1; i < siblings.size(); ++i) {
        auto* next = qobject_cast<QWidget*>(siblings[i]);
        if (next && next != w && !next->isWindow()) {
            w->stackUnder(next);
            return;
        }
    }
    w->raise();
}

// An image view stretched over its frame; mouse-transparent. Draws a plain
// stand-in while its image is missing.
class DecorationView : public QWidget {
public:
    // Chooses what paintEvent draws when the image resource did not load.
    enum class Fallback { ShadowBelow, ShadowAbove, ArrowUp, ArrowDown };

    DecorationView(const QPixmap& pixmap, Fallback fallback) : m_pixmap(pixmap), m_fallback(fallback)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    const QPixmap& pixmap() const { return m_pixmap; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!m_pixmap.isNull()) {
            painter.drawPixmap(QRectF(rect()), m_pixmap, QRectF(m_pixmap.rect()));
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        switch (m_fallback) {
        case Fallback::ShadowBelow:
        case Fallback::ShadowAbove: {
            const bool below = m_fallback == Fallback::ShadowBelow;
            // The gradient is darkest (alpha 110) at the edge touching the bar: the top for
            // ShadowBelow, the bottom for ShadowAbove.
            QLinearGradient gradient(0, below ? 0 : height(), 0, below ? height() : 0);
            gradient.setColorAt(0, QColor(0, 0, 0, 110));
            gradient.setColorAt(1, QColor(0, 0, 0, 0));
            painter.fillRect(rect(), gradient);
            break;
        }
        case Fallback::ArrowUp:
        case Fallback::ArrowDown: {
            const bool up = m_fallback == Fallback::ArrowUp;
            QPainterPath path;
            // A triangle over the whole frame: ArrowUp has its base along the bottom and its tip
            // at the top centre; ArrowDown is the reverse.
            path.moveTo(0, up ? height() : 0);
            path.lineTo(width() / 2.0, up ? 0 : height());
            path.lineTo(width(), up ? height() : 0);
            path.closeSubpath();
            painter.fillPath(path, QColor(236, 236, 236));
            break;
        }
        }
    }

private:
    QPixmap m_pixmap;
    Fallback m_fallback;
};

// The strip of buttons that do not fit: it scrolls sideways only, so an
// ordinary (vertical) wheel turn scrolls it sideways too. The mouse is the
// finger: a press that moves sideways by more than the drag distance drags
// the strip (the button it began on is let go, so nothing is pressed); a
// press that stays put is a tap for the button under it.
class StripScrollArea : public QScrollArea {
public:
    explicit StripScrollArea(QWidget* parent) : QScrollArea(parent)
    {
        // The strip and everything put into it get the filter as they come:
        // a press lands on a button, which then receives the whole gesture.
        viewport()->installEventFilter(this);
    }

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint delta = event->angleDelta();
        // A horizontal delta wins over a vertical one. One wheel notch (120) moves the bar three
        // single steps, and a positive turn moves towards the start. The division truncates, so
        // very small trackpad deltas can move nothing.
        const int steps = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar* bar = horizontalScrollBar();
        bar->setValue(bar->value() - steps * bar->singleStep() / 40);
        event->accept();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::ChildAdded:
            if (QObject* child = static_cast<QChildEvent*>(event)->child())
                child->installEventFilter(this);
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            // Events on the viewport itself are left alone. Returning true swallows a drag's
            // moves, so the button under the press never sees them.
            if (watched != viewport() && dragged(watched, static_cast<QMouseEvent*>(event)))
                return true;
            break;
        default: break;
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    // True when the event belongs to a drag and goes no further.
    bool dragged(QObject* watched, QMouseEvent* event)
    {
        // An event the receiver ignored comes again to its parent: once is enough.
        if (event->type() == m_lastType && event->timestamp() == m_lastTimestamp)
            return m_bDragging && event->type() == QEvent::MouseMove;
        // Remembered so that the copy of this event propagated to a parent is recognised by the
        // check above.
        m_lastType = event->type();
        m_lastTimestamp = event->timestamp();
        QScrollBar* bar = horizontalScrollBar();
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (event->button() != Qt::LeftButton)
                return false;
            // A left press starts tracking. The press x and the bar value are the origin of any
            // drag, and m_pressed is the button pressed, or null when the press landed on the
            // strip itself.
            m_bTracking = true;
            m_bDragging = false;
            m_pressX = event->globalPosition().x();
            m_pressValue = bar->value();
            m_pressed = dynamic_cast<QAbstractButton*>(watched);
            return false;
        case QEvent::MouseMove: {
            if (!m_bTracking || !(event->buttons() & Qt::LeftButton))
                return false;
            const double dx = event->globalPosition().x() - m_pressX;
            if (!m_bDragging) {
                // Below the platform drag distance the move goes on to the button, so a press that
                // stays within it ends as an ordinary click.
                if (std::abs(dx) < QApplication::startDragDistance())
                    return false;
                m_bDragging = true;
                if (m_pressed)
                    m_pressed->setDown(false);
            }
            // The content follows the pointer: pressed at value 100 and moved 30 to the right, the
            // bar goes to 70. QScrollBar keeps the value within its range.
            bar->setValue(m_pressValue - static_cast<int>(std::lround(dx)));
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (event->button() != Qt::LeftButton)
                return false;
            // The button was let go when the drag began: its release clicks nothing.
            m_bTracking = false;
            m_bDragging = false;
            m_pressed = nullptr;
            return false;
        default: return false;
        }
    }

    bool m_bTracking = false;
    bool m_bDragging = false;
    double m_pressX = 0;
    int m_pressValue = 0;
    QPointer<QAbstractButton> m_pressed;
    QEvent::Type m_lastType = QEvent::None;
    quint64 m_lastTimestamp = 0;
};

QString pressedImageName(const QString& normal)
{
    // "fg.png" gives "fg_down.png".
    const int dot = normal.lastIndexOf(QLatin1Char('.'));
    // Without a dot the suffix is appended. With several dots only the last counts: "a.b.png"
    // gives "a.b_down.png".
    if (dot < 0)
        return normal + QStringLiteral("_down");
    return normal.left(dot) + QStringLiteral("_down.") + normal.mid(dot + 1);
}

// A stretchable image: the caps keep their size, the one-point row and
// column after them are stretched over the rest.
void drawStretched(QPainter& painter, const QRectF& target, const QPixmap& pixmap, int leftCap, int topCap)
{
    // Cap sizes are in points, so the pixmap size is divided by the device pixel ratio to match.
    // The source rectangles below are multiplied back into pixels.
    const qreal dpr = pixmap.devicePixelRatio();
    const qreal sw = pixmap.width() / dpr;
    const qreal sh = pixmap.height() / dpr;
    const qreal l = std::clamp<qreal>(leftCap, 0, sw);
    const qreal t = std::clamp<qreal>(topCap, 0, sh);
    const qreal r = std::max<qreal>(0, sw - l - 1);
    const qreal b = std::max<qreal>(0, sh - t - 1);
    // Each axis has three cells: the cap, one stretched point, and the rest as the far cap. A
    // 21-point image with caps of 9 gives srcX {0, 9, 10, 21}; on a 100-point target starting at
    // 0, the columns land at {0, 9, 89, 100}.
    const qreal srcX[4] = {0, l, sw - r, sw};
    const qreal srcY[4] = {0, t, sh - b, sh};
    // When the target is narrower than the caps, the middle column collapses to nothing and the
    // far cap is squeezed into what is left. Empty cells are skipped.
    const qreal dstX[4] = {target.left(), target.left() + l, std::max(target.left() + l, target.right() - r),
                           target.right()};
    const qreal dstY[4] = {target.top(), target.top() + t, std::max(target.top() + t, target.bottom() - b),
                           target.bottom()};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            const QRectF src(srcX[col] * dpr, srcY[row] * dpr, (srcX[col + 1] - srcX[col]) * dpr,
                             (srcY[row + 1] - srcY[row]) * dpr);
            const QRectF dst(dstX[col], dstY[row], dstX[col + 1] - dstX[col], dstY[row + 1] - dstY[row]);
            if (src.isEmpty() || dst.isEmpty())
                continue;
            painter.drawPixmap(dst, pixmap, src);
        }
    }
}

} // namespace

// A plain bar (kind Bar) at the top of its screen.
Toolbar::Toolbar(const QRectF& frame, QWidget* parent) : Toolbar(frame, ToolbarKind::Bar, true, parent) {}

// The item size starts as the whole frame, one item filling the bar, until setItemSize or
// setEvenItemWidth changes it. The frame is rounded to whole points for the geometry.
Toolbar::Toolbar(const QRectF& frame, ToolbarKind kind, bool isTop, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_bTop(isTop), m_itemSize(frame.size())
{
    setGeometry(QRect(static_cast<int>(std::lround(frame.x())), static_cast<int>(std::lround(frame.y())),
                      static_cast<int>(std::lround(frame.width())), static_cast<int>(std::lround(frame.height()))));
    // The shadow lies below an ordinary top bar and a sub-toolbar that opens
    // upwards, above the others.
    const bool shadowBelow = (m_kind == ToolbarKind::Bar) == m_bTop;
    m_shadow =
        new DecorationView(platform::pixmapResource(shadowBelow ? QStringLiteral("toolbar_top_shadow.png")
                                                                : QStringLiteral("toolbar_bottom_shadow.png")),
                           shadowBelow ? DecorationView::Fallback::ShadowBelow : DecorationView::Fallback::ShadowAbove);
    m_shadow->setObjectName(QStringLiteral("toolbarShadow"));
    // The shadow is a sibling in the bar's parent, since a child could not draw outside the bar.
    // While the bar has no parent, the shadow stays hidden until the ParentChange event adopts it.
    adoptDecoration(m_shadow);
    layoutDecorations();
}

Toolbar::~Toolbar()
{
    // The decorations belong to the parent, not to the bar, so they are deleted here. The guarded
    // pointers are null if the parent has already deleted them.
    delete m_shadow.data();
    delete m_arrow.data();
}

void Toolbar::setCmdTarget(std::function<void(ImageButton*)> handler)
{
    m_cmdHandler = std::move(handler);
}

void Toolbar::setItemSize(const QSizeF& size)
{
    m_itemSize = size;
}

QSizeF Toolbar::itemSize() const
{
    return m_itemSize;
}

void Toolbar::setMarginX(int margin)
{
    m_xMargin = margin;
}

int Toolbar::marginX() const
{
    return m_xMargin;
}

void Toolbar::setDestroyOnClick(bool on)
{
    m_destroyOnClick = on;
}

bool Toolbar::destroyOnClick() const
{
    return m_destroyOnClick;
}

void Toolbar::setEvenItemWidth(int n)
{
    Q_ASSERT(n > 0);
    if (n <= 0)
        return;
    // Divides the width between both margins over n items and takes the full height: width 320,
    // margin 10 and n = 5 give items 60 wide. Must run before setImageButtons, which sizes the
    // buttons as it makes them.
    m_itemSize = QSizeF((width() - 2.0 * m_xMargin) / n, height());
}

void Toolbar::setImageButtons(std::span<const ToolbarItem> items, int rightAlignIndex)
{
    const int count = static_cast<int>(items.size());
    // For example, seven 50-point items with margins of 5 need 360 points. On a 320-point bar they
    // go into a scroll strip 360 wide, which then holds the buttons and captions.
    const int totalWidth = static_cast<int>(count * m_itemSize.width() + 2.0 * m_xMargin);
    QWidget* container = this;
    if (totalWidth > width()) {
        auto* area = new StripScrollArea(this);
        area->setObjectName(QStringLiteral("toolbarScroll"));
        area->setGeometry(0, 0, width(), height());
        area->setFrameShape(QFrame::NoFrame);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setAutoFillBackground(false);
        area->viewport()->setAutoFillBackground(false);
        m_scrollStrip = new QWidget;
        m_scrollStrip->setObjectName(QStringLiteral("toolbarStrip"));
        m_scrollStrip->resize(totalWidth, height());
        area->setWidget(m_scrollStrip);
        // setWidget makes the strip fill itself with the window colour it
        // inherits (black on the dark screens); the bar's own background
        // must show through it.
        m_scrollStrip->setAutoFillBackground(false);
        area->show();
        container = m_scrollStrip;
    }

    // Captions are drawn only on bars that are not at the top.
    const bool captionsShown = !m_bTop;
    for (int i = 0; i < count; ++i) {
        const ToolbarItem& item = items[static_cast<size_t>(i)];
        const int tag = item.tag;
        // A captioned tag keeps its caption as its help string, also on top bars where the caption
        // is not drawn. A later item with the same tag replaces it. The tooltip falls back to the
        // caption.
        const QString caption = item.caption ? localized(item.caption) : QString();
        const bool hasCaption = !caption.isEmpty();
        if (hasCaption)
            m_helpStrings[tag] = ToolbarHelpString{caption};

        auto* button = new ImageButton(container);
        if (item.image) {
            const QString normal = QString::fromUtf8(item.image);
            // Without an explicit pressed image the name is derived from the normal one. The same
            // pressed pixmap serves the highlighted and the selected state.
            const QString pressed = item.pressedImage ? QString::fromUtf8(item.pressedImage) : pressedImageName(normal);
            const QPixmap pressedPixmap = platform::pixmapResource(pressed);
            button->setImage(platform::pixmapResource(normal), ImageButton::Normal);
            button->setImage(pressedPixmap, ImageButton::Highlighted);
            button->setImage(pressedPixmap, ImageButton::Selected);
        }
        platform::setViewTag(button, tag);
        button->setToolTip(item.tooltip ? localized(item.tooltip) : caption);
        // Touch-up delivers the command; touch-down drives radio and toggle selection.
        button->setTouchUpInsideAction([this](ImageButton* b) { onCommand(b); });
        button->setTouchDownAction([this](ImageButton* b) { onButtonTouchDown(b); });

        double x;
        // Items before rightAlignIndex, or all items when it is negative, run from the left
        // margin; the rest are packed against the right margin. With width 320, no margin,
        // 44-point items, five items and rightAlignIndex 3, item 3 sits at 232 and item 4 at 276.
        if (i < rightAlignIndex || rightAlignIndex < 0)
            x = m_xMargin + i * m_itemSize.width();
        else
            x = rect().x() + width() - m_xMargin - (count - i) * m_itemSize.width();
        // Centred vertically, truncated to whole points.
        const int y = static_cast<int>(0.5 * (height() - m_itemSize.height()));
        const int w = static_cast<int>(m_itemSize.width());
        const int h = static_cast<int>(m_itemSize.height());
        // The frame is recorded in the container's coordinates (the strip's when scrolling), with
        // x unrounded. buttonFrame and the separators read it.
        m_buttonFrames[tag] = QRectF(x, y, w, h);
        button->setGeometry(static_cast<int>(std::lround(x)), y, w, h);

        button->show();
        if (captionsShown && hasCaption) {
            // The image moves up 5 points to leave room for the caption along the button's bottom
            // edge.
            button->setImageEdgeInsets(QMargins(0, -5, 0, 5));
            // The caption is 5 points wider than its button on either side.
            // A widget cannot draw outside its parent, so it sits beside the
            // button in the same container, just above it, and follows it.
            const bool sub = m_kind == ToolbarKind::Sub;
            const int labelHeight = sub ? 18 : 15;
            auto* label = new platform::Label(caption, QRect(), container);
            label->setObjectName(QStringLiteral("caption"));
            label->setAlignment(Qt::AlignCenter);
            label->setFontSize(10);
            label->setTextColor(sub ? Qt::black : Qt::white);
            label->setProperty(kCaptionHeightProperty, labelHeight);
            m_captions[button] = label;
            // The filter keeps the caption on its button through moves, resizes, visibility
            // changes and z-order changes.
            button->installEventFilter(this);
            placeCaption(button);
        }
    }
}

void Toolbar::setSeparator(std::span<const ToolbarSeparator> separators)
{
    m_seps.assign(separators.begin(), separators.end());
    update();
}

void Toolbar::setRadio(std::span<const int> tags)
{
    m_radioTags.assign(tags.begin(), tags.end());
    // Only tags whose buttons already exist get the selected background, so this and
    // setToggleButtons must run after setImageButtons. The tags themselves are kept either way.
    for (int tag : m_radioTags) {
        if (ImageButton* button = buttonWithTag(tag)) {
            button->setAdjustsImageWhenHighlighted(false);
            setSelectedBtnBgColor(tag, kSelectedBackground);
        }
    }
}

void Toolbar::setToggleButtons(std::span<const int> tags)
{
    m_toggleButtonTags.assign(tags.begin(), tags.end());
    for (int tag : m_toggleButtonTags) {
        if (ImageButton* button = buttonWithTag(tag)) {
            button->setAdjustsImageWhenHighlighted(false);
            setSelectedBtnBgColor(tag, kSelectedBackground);
        }
    }
}

void Toolbar::selectByTag(int tag, bool selected)
{
    // Sets selection directly, without the radio or toggle logic; SubToolbarMgr marks the opening
    // button this way. With duplicate tags only the first button found changes.
    if (ImageButton* button = buttonWithTag(tag)) {
        button->setSelected(selected);
        changeBgColor(button, selected);
    }
}

void Toolbar::setSubToolbarArrowPosition(int x)
{
    if (m_kind != ToolbarKind::Sub)
        return;
    delete m_arrow.data();
    const QPixmap pixmap = platform::pixmapResource(m_bTop ? QStringLiteral("toolbar_sub_top_arrow.png")
                                                           : QStringLiteral("toolbar_sub_bottom_arrow.png"));
    auto* arrow =
        new DecorationView(pixmap, m_bTop ? DecorationView::Fallback::ArrowUp : DecorationView::Fallback::ArrowDown);
    arrow->setObjectName(QStringLiteral("toolbarArrow"));
    // Without its image, the arrow is drawn as a 20 x 12 triangle.
    const QSizeF size = pixmap.isNull() ? QSizeF(20, 12) : platform::pixmapPointSize(pixmap);
    arrow->resize(static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height())));
    // x is in the parent's coordinates, and the arrow is centred on it in the bar's own. With the
    // bar at x 10, x = 100 and an arrow 20 wide, the offset is 80.
    const double arrowX = static_cast<int>(x - pos().x()) - size.width() / 2.0;
    // A top sub-toolbar's arrow sticks out 11 points above it. A bottom one starts on the bar's
    // last row, over its border.
    m_arrowOffset = QPoint(static_cast<int>(std::floor(arrowX)), m_bTop ? -11 : height() - 1);
    m_arrow = arrow;
    adoptDecoration(arrow);
    layoutDecorations();
}

ToolbarKind Toolbar::kind() const
{
    return m_kind;
}

bool Toolbar::isTop() const
{
    return m_bTop;
}

ImageButton* Toolbar::buttonWithTag(int tag) const
{
    // The bar's own tag (a sub-toolbar carries its opening button's) is not
    // one of its buttons: only the buttons are searched.
    // ImageButton has no meta-object of its own, so findChildren would hand
    // back any button (a segmented control's, say) as one: checked by type.
    for (QAbstractButton* candidate : findChildren<QAbstractButton*>()) {
        // findChildren searches recursively, so buttons inside the scroll strip are found. With
        // duplicate tags, the first one in that order is returned.
        if (platform::viewTag(candidate) != tag)
            continue;
        if (auto* button = dynamic_cast<ImageButton*>(candidate))
            return button;
    }
    return nullptr;
}

QString Toolbar::helpString(int tag) const
{
    const auto it = m_helpStrings.find(tag);
    // Empty for a tag that had no caption.
    return it == m_helpStrings.end() ? QString() : it->second.string;
}

QWidget* Toolbar::scrollStrip() const
{
    return m_scrollStrip;
}

void Toolbar::setSelectedBtnBgColor(int tag, const QColor& color)
{
    ImageButton* button = buttonWithTag(tag);
    if (!button)
        return;
    const int w = static_cast<int>(m_itemSize.width());
    const int h = static_cast<int>(m_itemSize.height());
    if (w <= 0 || h <= 0)
        return;
    // Draws a rounded rectangle of radius 5, inset one point, at the item size, with twice the
    // pixels on a high-resolution screen. It is stored as the Selected background and shown by
    // changeBgColor.
    const qreal dpr = platform::highResolutionScreen() ? 2.0 : 1.0;
    QPixmap pixmap(static_cast<int>(std::lround(w * dpr)), static_cast<int>(std::lround(h * dpr)));
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 5, 5);
    painter.end();
    button->setBackgroundImage(pixmap, ImageButton::Selected);
}

void Toolbar::changeBgColor(ImageButton* button, bool selected)
{
    if (!button)
        return;
    // The Normal background takes the Selected one while the button is selected and is cleared
    // otherwise, so the fill shows whatever the button's state.
    button->setBackgroundImage(selected ? button->backgroundImage(ImageButton::Selected) : QPixmap(),
                               ImageButton::Normal);
    // On a sub-toolbar the caption text is white over the dark selected fill and black otherwise.
    if (m_kind == ToolbarKind::Sub) {
        if (platform::Label* caption = captionOf(button))
            caption->setTextColor(selected ? Qt::white : Qt::black);
    }
}

void Toolbar::onCommand(ImageButton* button)
{
    // On the next turn of the event loop, through the application object:
    // the handler may well delete this bar (a screen change).
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [self = QPointer<Toolbar>(this), target = QPointer<ImageButton>(button)] {
                           if (!self || !target || !self->m_cmdHandler)
                               return;
                           // A copy, so that the handler may replace or clear m_cmdHandler while
                           // it runs.
                           const auto handler = self->m_cmdHandler;
                           handler(target.data());
                       });
}

void Toolbar::onButtonTouchDown(ImageButton* button)
{
    const int tag = platform::viewTag(button);
    // A tag in both lists acts as radio. The first button of every other radio tag is deselected,
    // and the pressed one is selected.
    if (isRadioTag(tag)) {
        for (int other : m_radioTags) {
            if (ImageButton* b = buttonWithTag(other)) {
                b->setSelected(b == button);
                changeBgColor(b, b == button);
            }
        }
        // A radio button among duplicates of its tag stays selected.
        button->setSelected(true);
        changeBgColor(button, true);
    } else if (isToggleTag(tag)) {
        button->setSelected(!button->isSelected());
        changeBgColor(button, button->isSelected());
    }
}

QRectF Toolbar::buttonFrame(int tag) const
{
    const auto it = m_buttonFrames.find(tag);
    // Returns an empty rectangle for an unknown tag; SubToolbarMgr then falls back to the button's
    // geometry.
    return it == m_buttonFrames.end() ? QRectF() : it->second;
}

QWidget* Toolbar::shadowView() const
{
    return m_shadow;
}

QWidget* Toolbar::arrowView() const
{
    return m_arrow;
}

void Toolbar::setOpacity(qreal opacity)
{
    // The shadow and arrow are separate widgets, so each gets its own effect. Captions lie inside
    // the bar and follow its effect. At full opacity the effects are removed rather than set to 1.
    m_opacity = std::clamp<qreal>(opacity, 0.0, 1.0);
    for (QWidget* w : {static_cast<QWidget*>(this), m_shadow.data(), m_arrow.data()}) {
        if (!w)
            continue;
        if (m_opacity >= 1.0) {
            w->setGraphicsEffect(nullptr);
            continue;
        }
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(w);
            w->setGraphicsEffect(effect);
        }
        effect->setOpacity(m_opacity);
    }
}

qreal Toolbar::opacity() const
{
    return m_opacity;
}

void Toolbar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF bounds = rect();
    const bool bar = m_kind == ToolbarKind::Bar;
    if (bar) {
        // A plain bar tiles its background image, or fills a grey gradient when the image is
        // missing.
        const QPixmap background = platform::pixmapResource(QStringLiteral("toolbar_bg_44.png"));
        if (!background.isNull()) {
            painter.drawTiledPixmap(bounds, background);
        } else {
            QLinearGradient gradient(0, 0, 0, bounds.height());
            gradient.setColorAt(0, QColor(72, 72, 72));
            gradient.setColorAt(1, QColor(28, 28, 28));
            painter.fillRect(bounds, gradient);
        }
    } else {
        const QPixmap background = platform::pixmapResource(QStringLiteral("toolbar_sub_bg.png"));
        if (!background.isNull()) {
            const QSizeF size = platform::pixmapPointSize(background);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            // A sub-toolbar stretches its image around the middle: a 20-point image gives caps of
            // 9, leaving the tenth point to be stretched.
            drawStretched(painter, bounds, background, static_cast<int>(size.width() / 2 - 1),
                          static_cast<int>(size.height() / 2 - 1));
        } else {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(170, 170, 170), 1.0));
            painter.setBrush(QColor(236, 236, 236));
            painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
    }

    // Hairlines one point wide, centred on x as the bar's coordinates count.
    auto vline = [&](double x, const QColor& color) {
        painter.fillRect(QRectF(x - 0.5, 0, 1, bounds.height()), color);
    };
    for (const ToolbarSeparator& sep : m_seps) {
        if (!buttonWithTag(sep.tag))
            continue;
        const QRectF frame = buttonFrame(sep.tag);
        // A right separator sits at the button's right edge, a left one 2 points before its left
        // edge, both shifted by offset. A dark line with a light one beside it forms the groove.
        const double x = sep.offset + (sep.side == SeparatorSide::Right ? static_cast<int>(frame.x() + frame.width())
                                                                        : static_cast<int>(frame.x() - 2));
        vline(x, bar ? QColor(15, 15, 14) : QColor(160, 160, 160));
        vline(x + 1, bar ? QColor(64, 64, 64) : QColor(255, 255, 255));
    }

    if (bar) {
        // A black hairline along the bottom of a top bar or the top of a bottom bar; half of it
        // falls outside the widget.
        const double y = m_bTop ? static_cast<int>(bounds.bottom()) : 0;
        painter.fillRect(QRectF(0, y - 0.5, bounds.width(), 1), Qt::black);
    }
}

void Toolbar::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    layoutDecorations();
}

void Toolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutDecorations();
}

void Toolbar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutDecorations();
}

bool Toolbar::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
        adoptDecoration(m_shadow);
        adoptDecoration(m_arrow);
        layoutDecorations();
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
        for (QWidget* w : {m_shadow.data(), m_arrow.data()}) {
            // Only decorations already in the bar's parent are synced. Their visibility mirrors
            // the bar's, and they are restacked beside it.
            if (w && w->parentWidget() && w->parentWidget() == parentWidget()) {
                w->setVisible(!isHidden());
                stackNextTo(w, this, w == m_arrow);
            }
        }
        break;
    default: break;
    }
    return QWidget::event(event);
}

void Toolbar::layoutDecorations()
{
    if (m_shadow) {
        const bool below = (m_kind == ToolbarKind::Bar) == m_bTop;
        // A 4-point strip directly below the bar (at y + height) or directly above it (at y - 4),
        // in the parent's coordinates because it is a sibling.
        m_shadow->setGeometry(x(), below ? y() + height() : y() - 4, width(), 4);
    }
    if (m_arrow)
        m_arrow->move(pos() + m_arrowOffset);
}

void Toolbar::adoptDecoration(QWidget* decoration)
{
    if (!decoration)
        return;
    QWidget* parent = parentWidget();
    // setParent hides the widget, so its visibility is restored below from the bar's.
    if (decoration->parentWidget() != parent)
        decoration->setParent(parent);
    if (!parent) {
        decoration->hide();
        return;
    }
    decoration->setVisible(!isHidden());
    // The shadow lies under the bar; the arrow over it, so that its base
    // covers the bar's border where the two meet.
    stackNextTo(decoration, this, decoration == m_arrow);
}

bool Toolbar::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
        // (The button has no meta-object of its own: found by its C++ type.)
        if (auto* button = dynamic_cast<ImageButton*>(watched))
            placeCaption(button);
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

platform::Label* Toolbar::captionOf(const ImageButton* button) const
{
    const auto it = m_captions.find(button);
    // Null when the button has no caption or the label has been deleted.
    return it == m_captions.end() ? nullptr : it->second.data();
}

QLabel* Toolbar::captionLabel(int tag) const
{
    return captionOf(buttonWithTag(tag));
}

void Toolbar::placeCaption(ImageButton* button)
{
    platform::Label* label = captionOf(button);
    if (!label)
        return;
    // (-5, button height - h, button width + 10, h) in the button's frame.
    const int h = label->property(kCaptionHeightProperty).toInt();
    const QRect b = button->geometry();
    label->setGeometry(b.x() - 5, b.y() + b.height() - h, b.width() + 10, h);
    // The label mirrors its button's visibility and sits directly above it in the container, so
    // the button does not cover it.
    label->setVisible(!button->isHidden());
    stackNextTo(label, button, true);
}

bool Toolbar::isRadioTag(int tag) const
{
    return std::find(m_radioTags.begin(), m_radioTags.end(), tag) != m_radioTags.end();
}

bool Toolbar::isToggleTag(int tag) const
{
    return std::find(m_toggleButtonTags.begin(), m_toggleButtonTags.end(), tag) != m_toggleButtonTags.end();
}
