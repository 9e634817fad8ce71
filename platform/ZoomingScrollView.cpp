/*
 * Pans and zooms one content widget by giving it its bounds scaled by the zoom and shifted by the
 * offset, and turns mouse, touch and wheel input into scrolling or into touches forwarded to the
 * content. Input to this view, or to the content through an event filter, becomes fingers in view
 * coordinates (the mouse is finger 0) fed to a state machine whose phase says who owns the
 * sequence: undecided while the delay timer runs, the content through its TouchResponder
 * interface, nobody, or the view itself. Every zoom or offset change ends in setZoomAndOffset,
 * which clamps, lays out and calls the hooks.
 */
#include "platform/ZoomingScrollView.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyleHints>
#include <QTimer>
#include <QTouchEvent>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

double distance(const QPointF& a, const QPointF& b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// How far apart two taps may land and still count as a double tap.
constexpr double kDoubleTapSlop = 30.0;

} // namespace

TouchResponder::~TouchResponder() = default;

// The single-shot timer lets a touch on the content wait before being offered, so a pan can claim
// it first. The animation yields an eased 0 to 1 that animateTo maps to zoom and offset; m_clock
// times taps.
ZoomingScrollView::ZoomingScrollView(QWidget* parent)
    : QWidget(parent), m_delayTimer(new QTimer(this)), m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    m_delayTimer->setSingleShot(true);
    m_delayTimer->setInterval(kContentTouchDelayMs);
    // The sequence may already have been offered, turned into scrolling or ended, so only one
    // still pending is offered.
    connect(m_delayTimer, &QTimer::timeout, this, [this] {
        if (m_phase == Phase::Pending)
            offerToContent();
    });
    m_animation->setDuration(kAnimationMs);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    m_clock.start();
}

ZoomingScrollView::~ZoomingScrollView()
{
    m_animation->stop();
    if (m_content)
        m_content->removeEventFilter(this);
}

// The old content keeps its parent and only loses the filter. The offset is clamped again because
// the allowed range depends on the new bounds; null content is allowed and leaves nothing laid
// out.
void ZoomingScrollView::setContentView(QWidget* content, const QSizeF& boundsSize)
{
    if (m_content)
        m_content->removeEventFilter(this);
    m_content = content;
    m_bounds = boundsSize;
    if (m_content) {
        m_content->setParent(this);
        m_content->setAttribute(Qt::WA_AcceptTouchEvents);
        m_content->installEventFilter(this);
        m_content->show();
    }
    m_offset = clampOffset(m_offset, m_zoom);
    applyLayout();
}

QWidget* ZoomingScrollView::contentView() const
{
    return m_content;
}
QSizeF ZoomingScrollView::contentBoundsSize() const
{
    return m_bounds;
}
QSizeF ZoomingScrollView::contentSize() const
{
    // Bounds 400×300 at zoom 2 give 800×600.
    return m_bounds * m_zoom;
}

QRectF ZoomingScrollView::contentFrame() const
{
    return QRectF(m_contentOrigin, contentSize());
}
// Takes effect at the next layout, since nothing is laid out here.
void ZoomingScrollView::setContentFrameOrigin(const QPointF& origin)
{
    m_contentOrigin = origin;
}

QPointF ZoomingScrollView::contentOffset() const
{
    return m_offset;
}

void ZoomingScrollView::setContentOffset(const QPointF& offset, bool animated)
{
    if (animated)
        animateTo(m_zoom, offset);
    else {
        stopAnimation();
        setZoomAndOffset(m_zoom, offset);
    }
}

double ZoomingScrollView::zoomScale() const
{
    return m_zoom;
}
double ZoomingScrollView::minimumZoomScale() const
{
    return m_minZoom;
}
double ZoomingScrollView::maximumZoomScale() const
{
    return m_maxZoom;
}

// The maximum is raised with it so the minimum never exceeds it, which std::clamp needs: with 1 to
// 4, setting 5 makes both 5 and pulls the zoom up to 5.
void ZoomingScrollView::setMinimumZoomScale(double scale)
{
    Q_ASSERT(scale > 0);
    m_minZoom = scale;
    m_maxZoom = std::max(m_maxZoom, scale);
    if (m_zoom < m_minZoom)
        setZoomAndOffset(m_minZoom, m_offset);
}

// Mirrors setMinimumZoomScale: the minimum drops if needed and a zoom above the new maximum is
// pulled down.
void ZoomingScrollView::setMaximumZoomScale(double scale)
{
    Q_ASSERT(scale > 0);
    m_maxZoom = scale;
    m_minZoom = std::min(m_minZoom, scale);
    if (m_zoom > m_maxZoom)
        setZoomAndOffset(m_maxZoom, m_offset);
}

void ZoomingScrollView::setZoomScale(double scale, bool animated)
{
    const double zoom = std::clamp(scale, m_minZoom, m_maxZoom);
    const QPointF centre(width() / 2.0, height() / 2.0);
    // Keeps the content point at the view centre in place: a 200×100 view at zoom 1 and offset
    // (0,0) has content point (100,50) at its centre; zoom 2 gives offset (200,100) − (100,50) =
    // (100,50), then clamped.
    const QPointF offset = contentPointFromView(centre) * zoom - centre;
    if (animated)
        animateTo(zoom, offset);
    else {
        stopAnimation();
        setZoomAndOffset(zoom, offset);
    }
}

void ZoomingScrollView::zoomToRect(const QRectF& rect, bool animated)
{
    if (rect.width() <= 0 || rect.height() <= 0)
        return;
    // rect is in unscaled bounds coordinates; the zoom fits it whole. A 200×100 view and a 50×50
    // rect at (0,0) give min(4, 2) = 2, and offset (50,50) − (100,50) = (−50,0), clamped to (0,0).
    // An empty rect does nothing.
    const double zoom = std::clamp(std::min(width() / rect.width(), height() / rect.height()), m_minZoom, m_maxZoom);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const QPointF offset = rect.center() * zoom - centre;
    if (animated)
        animateTo(zoom, offset);
    else {
        stopAnimation();
        setZoomAndOffset(zoom, offset);
    }
}

bool ZoomingScrollView::isAnimating() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void ZoomingScrollView::setDelaysContentTouches(bool delays)
{
    m_delaysContentTouches = delays;
}
bool ZoomingScrollView::delaysContentTouches() const
{
    return m_delaysContentTouches;
}

void ZoomingScrollView::setPanMinimumNumberOfTouches(int count)
{
    Q_ASSERT(count >= 1);
    m_panMinTouches = count;
}

int ZoomingScrollView::panMinimumNumberOfTouches() const
{
    return m_panMinTouches;
}

void ZoomingScrollView::setAlwaysBounceHorizontal(bool on)
{
    m_bounceH = on;
}
void ZoomingScrollView::setAlwaysBounceVertical(bool on)
{
    m_bounceV = on;
}
bool ZoomingScrollView::alwaysBounceHorizontal() const
{
    return m_bounceH;
}
bool ZoomingScrollView::alwaysBounceVertical() const
{
    return m_bounceV;
}

QPointF ZoomingScrollView::contentPoint(const Touch& touch) const
{
    if (!m_content)
        return {};
    // Divides by the zoom to turn the content widget's scaled coordinates into bounds coordinates;
    // without content it gives (0,0).
    return touch.locationInView(m_content) / m_zoom;
}

QPointF ZoomingScrollView::contentPointFromView(const QPointF& viewPoint) const
{
    if (!m_content)
        return {};
    return m_content->mapFrom(this, viewPoint) / m_zoom;
}

// Default hooks: the content is offered every sequence, and a pan may always take a sequence from
// it.
bool ZoomingScrollView::touchesShouldBegin(const TouchSet&, const TouchEvent&, QWidget*)
{
    return true;
}
bool ZoomingScrollView::touchesShouldCancelInContentView(QWidget*)
{
    return true;
}
void ZoomingScrollView::layoutSubviews() {}
void ZoomingScrollView::scrollViewDidZoom() {}
void ZoomingScrollView::scrollViewDidScroll() {}

// --- geometry ---------------------------------------------------------------

QPointF ZoomingScrollView::clampOffset(const QPointF& offset, double zoom) const
{
    // Scrolling stops where the scaled content's far edge meets the view's: 800×600 content in a
    // 200×100 view allows offsets up to (600,500). Content smaller than the view is pinned at
    // offset 0, not centred.
    const QSizeF content = m_bounds * zoom;
    const double maxX = std::max(0.0, content.width() - width());
    const double maxY = std::max(0.0, content.height() - height());
    return QPointF(std::clamp(offset.x(), 0.0, maxX), std::clamp(offset.y(), 0.0, maxY));
}

void ZoomingScrollView::setZoomAndOffset(double zoom, const QPointF& offset)
{
    // The zoom is clamped first because the offset's range depends on it. The layout comes before
    // the hooks, which run only on a real change.
    zoom = std::clamp(zoom, m_minZoom, m_maxZoom);
    const QPointF clamped = clampOffset(offset, zoom);
    const bool zoomChanged = zoom != m_zoom;
    const bool offsetChanged = clamped != m_offset;
    m_zoom = zoom;
    m_offset = clamped;
    applyLayout();
    if (zoomChanged)
        scrollViewDidZoom();
    if (offsetChanged)
        scrollViewDidScroll();
}

void ZoomingScrollView::applyLayout()
{
    // The hook runs first so a content origin it sets is used in this layout. The geometry is set
    // only when the rounded rectangle differs, but the content is repainted each time because a
    // small zoom change can round to the same rectangle.
    layoutSubviews();
    if (!m_content)
        return;
    const QPointF pos = m_contentOrigin - m_offset;
    const QSizeF size = contentSize();
    const QRect geometry(qRound(pos.x()), qRound(pos.y()), qRound(size.width()), qRound(size.height()));
    if (m_content->geometry() != geometry)
        m_content->setGeometry(geometry);
    m_content->update();
}

void ZoomingScrollView::animateTo(double zoom, const QPointF& offset)
{
    // Starts from the current state, even midway through another animation. Old connections are
    // dropped so only this run's lambdas react; each step goes through setZoomAndOffset and is
    // clamped again, and finished lands exactly on the target.
    stopAnimation();
    zoom = std::clamp(zoom, m_minZoom, m_maxZoom);
    const double z0 = m_zoom;
    const QPointF o0 = m_offset;
    const QPointF o1 = clampOffset(offset, zoom);
    QObject::disconnect(m_animation, nullptr, this, nullptr);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this, z0, zoom, o0, o1](const QVariant& value) {
        const double t = value.toDouble();
        setZoomAndOffset(z0 + (zoom - z0) * t, o0 + (o1 - o0) * t);
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this, zoom, o1] { setZoomAndOffset(zoom, o1); });
    m_animation->start();
}

void ZoomingScrollView::stopAnimation()
{
    if (isAnimating())
        m_animation->stop();
}

void ZoomingScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The largest allowed offset depends on the view's size. The offset is assigned directly, so a
    // resize calls no scroll hook.
    m_offset = clampOffset(m_offset, m_zoom);
    applyLayout();
}

// --- input ------------------------------------------------------------------

bool ZoomingScrollView::event(QEvent* event)
{
    // Mouse and touch go to the handlers with this view as receiver; anything they leave falls
    // through to QWidget.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (handleMouse(this, event))
            return true;
        break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        if (handleTouch(this, event))
            return true;
        break;
    default: break;
    }
    return QWidget::event(event);
}

bool ZoomingScrollView::eventFilter(QObject* watched, QEvent* event)
{
    // The handlers consume every mouse and touch event on the content, so it gets that input only
    // through TouchResponder calls.
    if (watched == m_content) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: return handleMouse(m_content, event);
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel: return handleTouch(m_content, event);
        default: break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ZoomingScrollView::wheelEvent(QWheelEvent* event)
{
    const QPointF at = event->position();
    // Control zooms about the pointer: one notch of 120 gives 2^(120/480) ≈ 1.19, and a negative
    // delta zooms out. Without it the offset moves by the pixel delta or by a third of the angle
    // delta, 40 pixels a notch.
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch (120) zooms by 2^(1/4).
        const double factor = std::pow(2.0, event->angleDelta().y() / 480.0);
        const double zoom = std::clamp(m_zoom * factor, m_minZoom, m_maxZoom);
        stopAnimation();
        setZoomAndOffset(zoom, contentPointFromView(at) * zoom - at);
    } else {
        const QPointF delta =
            !event->pixelDelta().isNull() ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 3.0;
        stopAnimation();
        setZoomAndOffset(m_zoom, m_offset - delta);
    }
    event->accept();
}

bool ZoomingScrollView::handleMouse(QWidget* receiver, QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Touches are handled as touches; ignore the mouse events made from them.
    if (mouse->source() != Qt::MouseEventNotSynthesized)
        return true;
    // The position is mapped into this view's coordinates, whichever widget received the event.
    const QPointF pos = receiver->mapTo(this, mouse->position());
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // Other buttons, a second press and a mouse press during touches are swallowed. Control or
        // Shift makes this drag a pan from the start.
        if (mouse->button() != Qt::LeftButton || m_mouseDown || !m_fingers.empty())
            return true;
        m_mouseDown = true;
        fingersDown({{0, pos}}, 1, (mouse->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) != 0);
        return true;
    case QEvent::MouseButtonDblClick:
        if (mouse->button() != Qt::LeftButton)
            return true;
        if (m_mouseDown) {
            // The press of this second click already went out as a single tap:
            // take it back and offer it again as a double tap.
            if (m_sequenceMoved || m_forcePan || m_tapCount == 2)
                return true;
            m_tapCount = 2;
            if (m_phase == Phase::Content) {
                if (TouchResponder* r = responder())
                    r->touchesCancelled(touchesFor(m_contentFingers), currentEvent());
                m_contentFingers.clear();
                offerToContent();
            } else if (m_phase == Phase::Ignored && m_fingers.size() == 1) {
                offerToContent();
            }
            return true;
        }
        if (!m_fingers.empty())
            return true;
        // A double click without its press (as synthetic input sends it) is
        // one complete second tap.
        fingersDown({{0, pos}}, 2, false);
        fingersUp({{0, pos}});
        return true;
    case QEvent::MouseMove:
        if (!m_mouseDown)
            return true;
        // A move without the left button means the release was never delivered, so the drag ends
        // here.
        if (!(mouse->buttons() & Qt::LeftButton)) {
            m_mouseDown = false;
            fingersUp({{0, pos}});
            return true;
        }
        fingersMoved({{0, pos}});
        return true;
    case QEvent::MouseButtonRelease:
        if (mouse->button() != Qt::LeftButton || !m_mouseDown)
            return true;
        m_mouseDown = false;
        fingersUp({{0, pos}});
        return true;
    default: return false;
    }
}

bool ZoomingScrollView::handleTouch(QWidget* receiver, QEvent* event)
{
    auto* touch = static_cast<QTouchEvent*>(event);
    // Accepting keeps Qt sending the rest of the touch sequence here. Touches are ignored while
    // the mouse is down, so one source drives the state machine at a time.
    touch->accept();
    if (m_mouseDown)
        return true;
    if (event->type() == QEvent::TouchCancel) {
        cancelAll();
        return true;
    }
    std::map<int, QPointF> down, moved, up;
    for (const QEventPoint& point : touch->points()) {
        const QPointF pos = receiver->mapTo(this, point.position());
        switch (point.state()) {
        case QEventPoint::Pressed: down[point.id()] = pos; break;
        case QEventPoint::Updated: moved[point.id()] = pos; break;
        case QEventPoint::Released: up[point.id()] = pos; break;
        default: break;
        }
    }
    // Only a lone first finger can be a double tap; a finger added to a sequence, or several
    // landing together, count as one tap.
    if (!down.empty()) {
        const int taps =
            (m_fingers.empty() && down.size() == 1) ? tapCountFor(down.begin()->second, m_clock.elapsed()) : 1;
        fingersDown(down, taps, false);
    }
    if (!moved.empty())
        fingersMoved(moved);
    if (!up.empty())
        fingersUp(up);
    return true;
}

int ZoomingScrollView::tapCountFor(const QPointF& viewPos, qint64 timestamp) const
{
    // −1 means no tap to pair with. After a double tap fingersUp clears it, so a third quick tap
    // counts as 1 again.
    if (m_lastTapTime < 0)
        return 1;
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    if (timestamp - m_lastTapTime <= interval && distance(viewPos, m_lastTapPos) <= kDoubleTapSlop)
        return 2;
    return 1;
}

// --- the gesture state machine ---------------------------------------------

void ZoomingScrollView::fingersDown(const std::map<int, QPointF>& down, int tapCount, bool forcePan)
{
    const bool first = m_fingers.empty();
    for (const auto& [id, pos] : down)
        m_fingers[id] = Finger{pos, pos};
    // A new finger in a pan re-anchors so the content doesn't jump when the centroid and spread
    // change; a second finger otherwise starts a pinch, taking the sequence from the content if
    // allowed.
    if (!first) {
        if (m_phase == Phase::Scrolling)
            resetGestureAnchor(false);
        else if (m_fingers.size() >= 2)
            beginScrolling(false);
        return;
    }

    // Touching stops a running animation. Per-sequence flags reset here and nowhere else.
    stopAnimation();
    m_tapCount = tapCount;
    m_forcePan = forcePan;
    m_sequenceMoved = false;
    m_cancelRefused = false;
    m_contentFingers.clear();
    // A forced pan or several fingers at once scroll at once and never reach the content.
    if (forcePan || m_fingers.size() >= 2) {
        m_phase = Phase::Ignored;
        beginScrolling(false);
        return;
    }
    const QPointF at = m_fingers.begin()->second.viewPos;
    // A touch outside the visible content is Ignored, but can still become a pan once it moves.
    const bool onContent = m_content && m_content->isVisible() && m_content->geometry().contains(at.toPoint());
    if (!onContent) {
        m_phase = Phase::Ignored;
        return;
    }
    if (m_delaysContentTouches) {
        m_phase = Phase::Pending;
        m_delayTimer->start();
    } else {
        offerToContent();
    }
}

void ZoomingScrollView::fingersMoved(const std::map<int, QPointF>& moved)
{
    bool beyond = false;
    for (const auto& [id, pos] : moved) {
        auto it = m_fingers.find(id);
        if (it == m_fingers.end())
            continue;
        it->second.viewPos = pos;
        // Each finger is measured from its own start; once one passes the threshold the sequence
        // counts as moved for good.
        if (distance(pos, it->second.startPos) > kPanThreshold)
            beyond = true;
    }
    if (beyond)
        m_sequenceMoved = true;
    const bool mayPan = m_sequenceMoved && static_cast<int>(m_fingers.size()) >= m_panMinTouches;

    switch (m_phase) {
    case Phase::Pending:
    case Phase::Ignored:
        if (mayPan) {
            // The anchor uses the touch-down positions so the distance covered before the
            // threshold still scrolls.
            beginScrolling(true);
            applyScrollMove();
        }
        break;
    case Phase::Content: {
        // If the content once refused to give up the sequence, it keeps it to the end.
        // beginScrolling can leave the phase unchanged, hence the check.
        if (mayPan && !m_cancelRefused) {
            beginScrolling(true);
            if (m_phase == Phase::Scrolling) {
                applyScrollMove();
                break;
            }
        }
        std::map<int, QPointF> mine;
        for (const auto& [id, pos] : moved) {
            // Only fingers the content began with are forwarded; later fingers stay with the view.
            if (m_contentFingers.count(id)) {
                m_contentFingers[id] = pos;
                mine[id] = pos;
            }
        }
        if (!mine.empty())
            if (TouchResponder* r = responder())
                r->touchesMoved(touchesFor(mine), currentEvent());
        break;
    }
    case Phase::Scrolling: applyScrollMove(); break;
    case Phase::Idle: break;
    }
}

void ZoomingScrollView::applyScrollMove()
{
    const QPointF c = fingerCentroid(false);
    double zoom = m_zoom;
    // A pinch needs two fingers with a nonzero starting spread, and a forced pan never zooms.
    // Spread going from 50 to 100 at anchor zoom 1 gives zoom 2; anchor point (100,100) under
    // centroid (150,120) then gives offset (200,200) − (150,120) = (50,80).
    if (m_fingers.size() >= 2 && m_anchorSpread > 0 && !m_forcePan)
        zoom = std::clamp(m_anchorZoom * fingerSpread(false) / m_anchorSpread, m_minZoom, m_maxZoom);
    setZoomAndOffset(zoom, m_anchorContent * zoom - c);
}

void ZoomingScrollView::fingersUp(const std::map<int, QPointF>& up)
{
    for (const auto& [id, pos] : up) {
        auto it = m_fingers.find(id);
        if (it != m_fingers.end())
            it->second.viewPos = pos;
    }
    // last is true when this event lifts every finger still down.
    const bool last =
        std::all_of(m_fingers.begin(), m_fingers.end(), [&up](const auto& f) { return up.count(f.first) != 0; });

    // A quick tap that ends before the delay is offered now, so the content sees it begin and end.
    if (m_phase == Phase::Pending && last)
        offerToContent();

    if (m_phase == Phase::Content) {
        std::map<int, QPointF> mine;
        for (const auto& [id, pos] : up)
            if (m_contentFingers.count(id))
                mine[id] = pos;
        if (!mine.empty()) {
            // Built before erasing so allTouches still includes the lifting fingers.
            const TouchEvent event = currentEvent();
            for (const auto& entry : mine)
                m_contentFingers.erase(entry.first);
            if (TouchResponder* r = responder())
                r->touchesEnded(touchesFor(mine), event);
        }
    }

    for (const auto& entry : up)
        m_fingers.erase(entry.first);

    if (m_fingers.empty()) {
        // Only an unmoved one-finger single tap is remembered for pairing; everything else forgets
        // the last tap.
        const bool wasTap = !m_sequenceMoved && !m_forcePan && m_phase != Phase::Scrolling && up.size() == 1;
        if (wasTap && m_tapCount == 1) {
            m_lastTapTime = m_clock.elapsed();
            m_lastTapPos = up.begin()->second;
        } else {
            m_lastTapTime = -1;
        }
        m_delayTimer->stop();
        m_contentFingers.clear();
        m_phase = Phase::Idle;
    } else if (m_phase == Phase::Scrolling) {
        resetGestureAnchor(false);
    }
}

void ZoomingScrollView::cancelAll()
{
    // The content is told of the cancel before its fingers are forgotten; the last tap is
    // forgotten too.
    if (m_phase == Phase::Content && !m_contentFingers.empty())
        if (TouchResponder* r = responder())
            r->touchesCancelled(touchesFor(m_contentFingers), currentEvent());
    m_delayTimer->stop();
    m_fingers.clear();
    m_contentFingers.clear();
    m_phase = Phase::Idle;
    m_lastTapTime = -1;
}

void ZoomingScrollView::offerToContent()
{
    m_delayTimer->stop();
    std::map<int, QPointF> all;
    for (const auto& [id, finger] : m_fingers)
        all[id] = finger.viewPos;
    const TouchSet touches = touchesFor(all);
    const TouchEvent event = currentEvent();
    // All fingers now down go to the content together. A content that is no TouchResponder still
    // takes the phase but gets no calls; a refusal leaves the sequence free to pan.
    if (touchesShouldBegin(touches, event, m_content)) {
        m_phase = Phase::Content;
        m_contentFingers = all;
        if (TouchResponder* r = responder())
            r->touchesBegan(touches, event);
    } else {
        m_phase = Phase::Ignored;
    }
}

void ZoomingScrollView::beginScrolling(bool fromTouchDown)
{
    // A refusal only sets m_cancelRefused and returns, leaving the content in charge.
    // m_sequenceMoved is set so the end is never recorded as a tap.
    if (m_phase == Phase::Content && !m_contentFingers.empty()) {
        if (!touchesShouldCancelInContentView(m_content)) {
            m_cancelRefused = true;
            return;
        }
        const TouchSet touches = touchesFor(m_contentFingers);
        m_contentFingers.clear();
        if (TouchResponder* r = responder())
            r->touchesCancelled(touches, currentEvent());
    }
    m_delayTimer->stop();
    m_phase = Phase::Scrolling;
    m_sequenceMoved = true;
    resetGestureAnchor(fromTouchDown);
}

void ZoomingScrollView::resetGestureAnchor(bool fromTouchDown)
{
    // A drag that became a pan once past the threshold scrolls by the whole
    // movement since touch down, so the content stays under the finger.
    const QPointF c = fingerCentroid(fromTouchDown);
    m_anchorZoom = m_zoom;
    // The bounds-coordinate point under the centroid, kept under it by applyScrollMove: centroid
    // (100,100), offset (0,50) and zoom 1 give (100,150).
    m_anchorContent = (c + m_offset) / m_zoom;
    m_anchorSpread = fingerSpread(fromTouchDown);
}

QPointF ZoomingScrollView::fingerCentroid(bool atTouchDown) const
{
    QPointF sum;
    for (const auto& entry : m_fingers)
        sum += atTouchDown ? entry.second.startPos : entry.second.viewPos;
    // With no fingers it returns (0,0).
    return m_fingers.empty() ? sum : sum / static_cast<double>(m_fingers.size());
}

double ZoomingScrollView::fingerSpread(bool atTouchDown) const
{
    // Mean distance from the centroid: fingers at (0,0) and (100,0) give 50. Fewer than two give
    // 0, which turns zooming off in applyScrollMove.
    if (m_fingers.size() < 2)
        return 0.0;
    const QPointF c = fingerCentroid(atTouchDown);
    double sum = 0;
    for (const auto& entry : m_fingers)
        sum += distance(atTouchDown ? entry.second.startPos : entry.second.viewPos, c);
    return sum / static_cast<double>(m_fingers.size());
}

Touch ZoomingScrollView::makeTouch(int id, const QPointF& viewPos) const
{
    Touch touch;
    touch.id = id;
    touch.windowPos = mapTo(window(), viewPos);
    // Every touch carries the sequence's tap count, so a re-offered double tap reaches the content
    // as 2.
    touch.tapCount = m_tapCount;
    return touch;
}

TouchSet ZoomingScrollView::touchesFor(const std::map<int, QPointF>& points) const
{
    TouchSet set;
    set.reserve(points.size());
    for (const auto& [id, pos] : points)
        set.push_back(makeTouch(id, pos));
    return set;
}

TouchEvent ZoomingScrollView::currentEvent() const
{
    TouchEvent event;
    // allTouches lists every finger down, the view's own as well as the content's.
    for (const auto& [id, finger] : m_fingers)
        event.allTouches.push_back(makeTouch(id, finger.viewPos));
    return event;
}

TouchResponder* ZoomingScrollView::responder() const
{
    // Null when there is no content or it does not implement TouchResponder; callers check before
    // each call.
    return dynamic_cast<TouchResponder*>(m_content);
}

} // namespace platform
