/*
 * Draws a modal overlay that covers its parent view: a centred dark box with a spinner, a progress
 * bar or a custom view, and an optional label. The label, mode and progress are guarded by a mutex
 * so a worker thread may set them. stateChanged then posts at most one queued update to the main
 * thread, which lays out and repaints. show and hide fade through an opacity effect driven by
 * m_fade, and m_hideTimer can delay a hide. finishHiding reports through m_hudWasHidden from the
 * event loop and may delete the display. showWhileExecuting runs work on a std::thread; a queued
 * call then joins it and hides the display.
 */
#include "platform/ProgressHud.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// The length of both the fade in and the fade out.
constexpr int kFadeMs = 200;
constexpr int kMargin = 20; // inside the box
constexpr int kSpacing = 8; // between the indicator and the label
constexpr int kSpinnerSize = 37;
constexpr int kBarWidth = 150;
constexpr int kBarHeight = 8;
// The box is at least this many pixels in each dimension, even for a small spinner and no label.
constexpr int kMinBoxSide = 100;

// Layout and painting both use this font, so the measured label size matches what is drawn.
QFont labelFont(const QFont& base)
{
    QFont font = base;
    font.setPixelSize(16);
    font.setBold(true);
    return font;
}

// False also when no application object exists.
bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

// The display starts hidden. WA_AcceptTouchEvents lets touch events reach event(), where they are
// swallowed. The view's event filter keeps the display the same size as the view.
ProgressHud::ProgressHud(QWidget* view) : QWidget(view), m_view(view)
{
    setAttribute(Qt::WA_AcceptTouchEvents);
    QWidget::hide();
    if (view) {
        setGeometry(view->rect());
        view->installEventFilter(this);
    }

    m_spinTimer = new QTimer(this);
    // Twelve steps of 80 ms make a full turn in 960 ms; only the box is repainted.
    m_spinTimer->setInterval(80);
    connect(m_spinTimer, &QTimer::timeout, this, [this] {
        m_spinStep = (m_spinStep + 1) % 12;
        update(m_box);
    });

    m_hideTimer = new QTimer(this);
    m_hideTimer->setSingleShot(true);

    // The effect is enabled only while a fade runs and is switched off otherwise, so the display
    // paints without it.
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(1.0);
    m_opacity->setEnabled(false);
    setGraphicsEffect(m_opacity);
    m_fade = new QPropertyAnimation(m_opacity, "opacity", this);
    m_fade->setDuration(kFadeMs);
    // A fade that ends at 0 was a hide and finishes it; a fade that ends at 1 only switches the
    // effect off.
    connect(m_fade, &QPropertyAnimation::finished, this, [this] {
        if (m_fade->endValue().toReal() <= 0.0)
            finishHiding();
        else
            m_opacity->setEnabled(false);
    });
}

ProgressHud::~ProgressHud()
{
    // The worker may still report to this object; it must be done first.
    if (m_worker.joinable())
        m_worker.join();
    if (m_view)
        m_view->removeEventFilter(this);
}

void ProgressHud::setHudWasHidden(std::function<void(ProgressHud*)> handler)
{
    m_hudWasHidden = std::move(handler);
}

void ProgressHud::showWhileExecuting(std::function<void()> work, bool animated)
{
    // Debug builds stop here, while release builds return and drop the new work.
    Q_ASSERT_X(!m_worker.joinable(), "ProgressHud::showWhileExecuting", "a worker is already running");
    if (m_worker.joinable())
        return;
    show(animated);
    // The destructor joins this thread, so the queued call on this is always made while the object
    // still exists.
    m_worker = std::thread([this, work = std::move(work), animated] {
        if (work)
            work();
        QMetaObject::invokeMethod(
            this, [this, animated] { workReturned(animated); }, Qt::QueuedConnection);
    });
}

void ProgressHud::workReturned(bool animated)
{
    // The worker has already returned, so the join is quick; it also lets a later
    // showWhileExecuting start a new thread.
    if (m_worker.joinable())
        m_worker.join();
    hide(animated);
}

void ProgressHud::show(bool animated)
{
    // A new show cancels a delayed hide that is still pending.
    m_hideTimer->stop();
    // Shown again while fading out: fade back in from where it is.
    const bool fadingOut = m_bShowing && m_fade->state() == QAbstractAnimation::Running;
    m_bShowing = true;
    if (m_view)
        setGeometry(m_view->rect());
    relayout();
    raise();
    QWidget::show();
    m_fade->stop();
    if (animated) {
        m_opacity->setEnabled(true);
        // Fading out at opacity 0.4 and shown again, the display fades from 0.4 to 1.0 instead of
        // dropping to 0 first.
        m_fade->setStartValue(fadingOut ? m_opacity->opacity() : 0.0);
        // The opacity is set at once so the first frame painted matches the start value.
        m_opacity->setOpacity(m_fade->startValue().toReal());
        m_fade->setEndValue(1.0);
        m_fade->start();
    } else {
        m_opacity->setOpacity(1.0);
        m_opacity->setEnabled(false);
    }
    if (hudMode() == HudMode::Indeterminate)
        m_spinTimer->start();
}

void ProgressHud::hide(bool animated, double delaySeconds)
{
    // Hiding a display that is not showing does nothing and reports nothing.
    if (!m_bShowing)
        return;
    m_hideTimer->stop();
    if (delaySeconds > 0) {
        // The previous lambda is dropped, so a single timeout fires with the latest animated flag;
        // hide(true, 1.5) waits 1500 ms.
        disconnect(m_hideTimer, &QTimer::timeout, this, nullptr);
        connect(m_hideTimer, &QTimer::timeout, this, [this, animated] { hideNow(animated); });
        m_hideTimer->start(static_cast<int>(std::lround(delaySeconds * 1000.0)));
        return;
    }
    hideNow(animated);
}

void ProgressHud::hideNow(bool animated)
{
    if (!m_bShowing)
        return;
    m_fade->stop();
    // An invisible display has no fade to show, so it finishes at once.
    if (animated && isVisible()) {
        m_opacity->setEnabled(true);
        m_fade->setStartValue(m_opacity->opacity());
        m_fade->setEndValue(0.0);
        m_fade->start();
    } else {
        finishHiding();
    }
}

void ProgressHud::finishHiding()
{
    // Keeps the hide to one per showing, so the handler runs once.
    if (!m_bShowing)
        return;
    m_bShowing = false;
    m_spinTimer->stop();
    QWidget::hide();
    // The opacity is reset so a later show without animation appears fully opaque.
    m_opacity->setOpacity(1.0);
    m_opacity->setEnabled(false);
    // Reported from the event loop, not from inside the animation or a
    // caller's stack, so that the handler may delete this display.
    QPointer<ProgressHud> self(this);
    QTimer::singleShot(0, QCoreApplication::instance(), [self] {
        if (!self)
            return;
        // The flag is read before the handler, and the pointer is checked again after it, because
        // the handler may delete this display.
        const bool remove = self->m_bRemoveOnHide;
        if (self->m_hudWasHidden)
            self->m_hudWasHidden(self.data());
        if (self && remove)
            self->deleteLater();
    });
}

QString ProgressHud::labelText() const
{
    // Each getter takes the lock because worker threads may write these fields.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_labelText;
}

ProgressHud::HudMode ProgressHud::hudMode() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mode;
}

float ProgressHud::progress() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_progress;
}

void ProgressHud::setCustomView(QWidget* view)
{
    // The old custom view is deleted when it is replaced by a different one; setting the same view
    // again keeps it.
    Q_ASSERT(onMainThread());
    if (m_customView && m_customView != view)
        delete m_customView.data();
    m_customView = view;
    if (view) {
        view->setParent(this);
        // Clicks pass through the custom view to the display, which swallows them.
        view->setAttribute(Qt::WA_TransparentForMouseEvents);
        view->show();
    }
    relayout();
}

void ProgressHud::setHudMode(HudMode mode)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_mode = mode;
    }
    // May run on any thread; stateChanged moves the work to the main thread.
    stateChanged();
}

void ProgressHud::setRemoveFromSuperViewOnHide(bool on)
{
    // Takes effect at the next finishHiding, after the handler has run.
    m_bRemoveOnHide = on;
}

void ProgressHud::setLabelText(const QString& text)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_labelText = text;
    }
    stateChanged();
}

void ProgressHud::setMode(Mode mode)
{
    setHudMode(mode == Mode::Determinate ? HudMode::Determinate : HudMode::Indeterminate);
}

void ProgressHud::setProgress(float progress)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Values outside 0..1 are clamped: 1.3 becomes 1.0 and -0.2 becomes 0.
        m_progress = std::clamp(progress, 0.0f, 1.0f);
    }
    stateChanged();
}

bool ProgressHud::isShowing() const
{
    return m_bShowing;
}

QRect ProgressHud::boxRect() const
{
    return m_box;
}

void ProgressHud::stateChanged()
{
    if (!onMainThread()) {
        // One pending update at a time however often the worker reports.
        if (!m_bUpdatePosted.exchange(true))
            QMetaObject::invokeMethod(
                this, [this] { stateChanged(); }, Qt::QueuedConnection);
        return;
    }
    // The flag is cleared before the layout reads the fields, so a report arriving later posts
    // again.
    m_bUpdatePosted.store(false);
    relayout();
    if (m_bShowing && hudMode() == HudMode::Indeterminate)
        m_spinTimer->start();
    else
        m_spinTimer->stop();
    update();
}

void ProgressHud::relayout()
{
    const HudMode mode = hudMode();
    const QString label = labelText();
    QSize indicator;
    switch (mode) {
    case HudMode::Indeterminate: indicator = QSize(kSpinnerSize, kSpinnerSize); break;
    case HudMode::Determinate: indicator = QSize(kBarWidth, kBarHeight); break;
    case HudMode::CustomView: indicator = m_customView ? m_customView->size() : QSize(); break;
    }
    const QFontMetrics metrics(labelFont(font()));
    // The label is capped at the display width less four margins, two inside the box and two
    // around it; a longer label is elided when painted.
    const int maxLabelWidth = std::max(0, width() - 4 * kMargin);
    const QSize labelSize =
        label.isEmpty() ? QSize() : QSize(std::min(metrics.horizontalAdvance(label), maxLabelWidth), metrics.height());
    int contentWidth = std::max(indicator.width(), labelSize.width());
    int contentHeight = indicator.height();
    // The spacing goes in only when there is both an indicator and a label.
    if (!label.isEmpty())
        contentHeight += (indicator.height() > 0 ? kSpacing : 0) + labelSize.height();
    // A determinate bar with a label 200 wide and 20 high gives content 200 by 36 and a box of 240
    // by 100, the height raised to the minimum.
    const int boxWidth = std::max(kMinBoxSide, contentWidth + 2 * kMargin);
    const int boxHeight = std::max(kMinBoxSide, contentHeight + 2 * kMargin);
    const QSize boxSize(boxWidth, boxHeight);
    m_box = QRect(QPoint((width() - boxSize.width()) / 2, (height() - boxSize.height()) / 2), boxSize);

    if (m_customView) {
        m_customView->setVisible(mode == HudMode::CustomView);
        // The custom view sits at the top of the content block and is centred horizontally in the
        // box.
        const int top = m_box.top() + (m_box.height() - contentHeight) / 2;
        m_customView->move(m_box.left() + (m_box.width() - indicator.width()) / 2, top);
    }
}

bool ProgressHud::eventFilter(QObject* watched, QEvent* event)
{
    // Follows the view's size so the overlay keeps covering it and the box stays centred.
    if (watched == m_view && event->type() == QEvent::Resize) {
        setGeometry(m_view->rect());
        relayout();
    }
    // The view's events are never consumed here.
    return QWidget::eventFilter(watched, event);
}

void ProgressHud::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Black at 204 of 255 alpha, 80 percent opaque.
    painter.setBrush(QColor(0, 0, 0, 204));
    painter.drawRoundedRect(QRectF(m_box), 10, 10);

    const HudMode mode = hudMode();
    const QString label = labelText();
    const QFont font = labelFont(this->font());
    const QFontMetrics metrics(font);
    int indicatorHeight = 0;
    switch (mode) {
    case HudMode::Indeterminate: indicatorHeight = kSpinnerSize; break;
    case HudMode::Determinate: indicatorHeight = kBarHeight; break;
    case HudMode::CustomView: indicatorHeight = m_customView ? m_customView->height() : 0; break;
    }
    // Repeats relayout's height so the content block is centred just as it was laid out.
    const int contentHeight =
        indicatorHeight + (label.isEmpty() ? 0 : (indicatorHeight > 0 ? kSpacing : 0) + metrics.height());
    const int top = m_box.top() + (m_box.height() - contentHeight) / 2;
    // The indicator's centre; the half pixel puts it on a pixel centre.
    const QPointF centre(m_box.center().x() + 0.5, top + indicatorHeight / 2.0);

    if (mode == HudMode::Indeterminate) {
        // Twelve spokes, the leading one brightest.
        for (int i = 0; i < 12; ++i) {
            // The spoke at m_spinStep has age 0 and full alpha; each older spoke loses 18, down to
            // 255 - 11*18 = 57.
            const int age = (m_spinStep - i + 12) % 12;
            QColor color(255, 255, 255, 255 - age * 18);
            painter.setPen(QPen(color, 3.0, Qt::SolidLine, Qt::RoundCap));
            // The spokes are 30 degrees apart, starting at twelve o'clock and going clockwise,
            // each drawn from radius 9 to 17.
            const double angle = i * M_PI / 6.0;
            const QPointF dir(std::sin(angle), -std::cos(angle));
            painter.drawLine(centre + dir * 9.0, centre + dir * 17.0);
        }
    } else if (mode == HudMode::Determinate) {
        const QRectF bar(centre.x() - kBarWidth / 2.0, top, kBarWidth, kBarHeight);
        painter.setPen(QPen(Qt::white, 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(bar.adjusted(0.5, 0.5, -0.5, -0.5), kBarHeight / 2.0, kBarHeight / 2.0);
        // The fill is inset 1.5 pixels at each side, leaving 147 pixels; a progress of 0.5 fills
        // 73.5.
        const double filled = (kBarWidth - 3.0) * static_cast<double>(progress());
        if (filled > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawRoundedRect(QRectF(bar.left() + 1.5, bar.top() + 1.5, filled, kBarHeight - 3.0),
                                    (kBarHeight - 3.0) / 2, (kBarHeight - 3.0) / 2);
        }
    }

    if (!label.isEmpty()) {
        painter.setPen(Qt::white);
        painter.setFont(font);
        // The label sits at the bottom of the content block, half a margin inside each side of the
        // box, and is elided to fit.
        const QRect labelRect(m_box.left() + kMargin / 2, top + contentHeight - metrics.height(),
                              m_box.width() - kMargin, metrics.height());
        painter.drawText(labelRect, Qt::AlignCenter | Qt::TextSingleLine,
                         metrics.elidedText(label, Qt::ElideRight, labelRect.width()));
    }
}

// Modal while shown: nothing that lands on the display reaches the view.
void ProgressHud::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void ProgressHud::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void ProgressHud::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void ProgressHud::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void ProgressHud::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

bool ProgressHud::event(QEvent* event)
{
    // Touch events are accepted and marked handled so they do not pass through to the view, which
    // completes the modal behaviour of the mouse handlers.
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: event->accept(); return true;
    default: return QWidget::event(event);
    }
}

} // namespace platform
