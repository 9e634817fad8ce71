#include "ui/ManualFadingView.h"

#include "Effector/Fading.h"
#include "app/AppData.h"
#include "editing/CanvasChildView.h"
#include "editing/CanvasView.h"
#include "platform/Touch.h"
#include "ui/Localized.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace {
// The least distance (points) kept between the focus line and the other two.
constexpr double kMinSpan = 1.0;
constexpr int kTextPointSize = 13;
constexpr double kTextInset = 4.0;
} // namespace

ManualFadingView::ManualFadingView(EffectView* effectView)
    : QWidget(effectView->canvas()->getContentView()),
      m_effectView(effectView),
      m_canvas(effectView->canvas()),
      m_pAppData(effectView->appData())
{
    setObjectName(QStringLiteral("manualFadingView"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    QWidget* content = m_canvas->getContentView();
    setGeometry(content->rect());
    content->installEventFilter(this);

    const double h = boundsHeight();
    if (m_pAppData->m_fadingMode != kNoFading) {
        m_focusTopEndLine = m_pAppData->m_fadingStart * h;
        m_focusLine = m_pAppData->m_fadingEnd * h;
    } else {
        m_focusTopEndLine = 0.5 * h;
        m_focusLine = 0.8 * h;
    }
    m_focusBottomEndLine = m_focusLine + (m_focusLine - m_focusTopEndLine);
    show();
    raise();
}

ManualFadingView::~ManualFadingView() = default;

double ManualFadingView::boundsHeight() const
{
    return m_canvas->getContentView()->boundsSize().height();
}

void ManualFadingView::onEndModalState(bool ok)
{
    if (ok) {
        const double h = boundsHeight();
        setFadingMode(*m_pAppData, kManualFading, static_cast<float>(m_focusTopEndLine / h),
                      static_cast<float>(m_focusLine / h));
        m_effectView->applyEffectAsync();
    }
    // Later: the modal bar's command that ended the state may still be on the stack.
    hide();
    deleteLater();
}

void ManualFadingView::touchesBegan(double y)
{
    m_dragging = kNone;
    const double lines[] = {m_focusTopEndLine, m_focusLine, m_focusBottomEndLine};
    for (int i = 0; i < 3; ++i) {
        if (std::abs(y - lines[i]) <= kGrabReach) {
            m_dragging = i + 1;
            m_draggingOffset = y - lines[i];
            return;
        }
    }
}

void ManualFadingView::touchesMoved(double y)
{
    switch (m_dragging) {
    case kTopLine:
        if (y < m_focusLine) {
            m_focusTopEndLine = std::min(y - m_draggingOffset, m_focusLine - kMinSpan);
            m_focusBottomEndLine = m_focusLine + (m_focusLine - m_focusTopEndLine);
        }
        break;
    case kFocusLine: {
        const double d = m_focusLine - m_focusTopEndLine;
        m_focusLine = y - m_draggingOffset;
        m_focusTopEndLine = m_focusLine - d;
        m_focusBottomEndLine = m_focusLine + d;
        break;
    }
    case kBottomEndLine:
        if (y > m_focusLine) {
            m_focusBottomEndLine = std::max(y - m_draggingOffset, m_focusLine + kMinSpan);
            m_focusTopEndLine = m_focusLine - (m_focusBottomEndLine - m_focusLine);
        }
        break;
    default: return;
    }
    update();
}

void ManualFadingView::touchesEnded()
{
    m_dragging = kNone;
}

double ManualFadingView::canvasY(const QPointF& local) const
{
    platform::Touch touch;
    touch.windowPos = mapTo(window(), local);
    return m_canvas->normalizeTouch(&touch).y();
}

bool ManualFadingView::handleTouch(QTouchEvent* event)
{
    const QList<QEventPoint>& points = event->points();
    switch (event->type()) {
    case QEvent::TouchBegin:
        // Only a single finger that comes down on a line is ours; an ignored
        // begin goes on to the content view and so to the canvas.
        if (points.size() != 1)
            return false;
        touchesBegan(canvasY(points.front().position()));
        if (m_dragging == kNone)
            return false;
        m_touchId = points.front().id();
        return true;
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        for (const QEventPoint& point : points) {
            if (point.id() != m_touchId)
                continue;
            if (point.state() == QEventPoint::Released || event->type() == QEvent::TouchEnd) {
                touchesEnded();
                m_touchId = -1;
            } else {
                touchesMoved(canvasY(point.position()));
            }
        }
        return true;
    case QEvent::TouchCancel:
        touchesEnded();
        m_touchId = -1;
        return true;
    default: return false;
    }
}

bool ManualFadingView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        const bool ours = handleTouch(static_cast<QTouchEvent*>(event));
        event->setAccepted(ours);
        return ours;
    }
    default: return QWidget::event(event);
    }
}

void ManualFadingView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        touchesBegan(canvasY(event->position()));
    // A press away from the lines belongs to the canvas below (pan, zoom).
    if (m_dragging == kNone)
        event->ignore();
    else
        event->accept();
}

void ManualFadingView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging == kNone) {
        event->ignore();
        return;
    }
    touchesMoved(canvasY(event->position()));
    event->accept();
}

void ManualFadingView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging == kNone) {
        event->ignore();
        return;
    }
    touchesEnded();
    event->accept();
}

bool ManualFadingView::eventFilter(QObject* watched, QEvent* event)
{
    // The content view is resized as the canvas zooms; the overlay covers it.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ManualFadingView::paintEvent(QPaintEvent*)
{
    const double h = boundsHeight();
    if (h <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn in canvas points; the widget is the content view at the zoom.
    const double zoom = height() / h;
    painter.scale(zoom, zoom);
    const double w = width() / zoom;

    // The band: transparent at the two end lines, half-opaque red on the focus line.
    if (m_focusBottomEndLine > m_focusTopEndLine) {
        QLinearGradient band(QPointF(0, m_focusTopEndLine), QPointF(0, m_focusBottomEndLine));
        band.setSpread(QGradient::PadSpread);
        band.setColorAt(0.0, QColor::fromRgbF(1, 0, 0, 0));
        band.setColorAt(0.5, QColor::fromRgbF(1, 0, 0, 0.5));
        band.setColorAt(1.0, QColor::fromRgbF(1, 0, 0, 0));
        painter.fillRect(QRectF(0, m_focusTopEndLine, w, m_focusBottomEndLine - m_focusTopEndLine), band);
    }

    // The system font at 13 points of the picture (the painter is in canvas points).
    QFont font = painter.font();
    font.setPixelSize(kTextPointSize);
    painter.setFont(font);
    const QFontMetricsF metrics(font, this);
    const auto drawLine = [&](double y, const QColor& color, const char* key) {
        painter.setPen(QPen(color, kLineWidth));
        painter.drawLine(QPointF(0, y), QPointF(w, y));
        // The text sits just above its line, at the right, kept clear of
        // the screen's edge so that its last letter does not look cut.
        const QRectF box(0, y - 15, w - kTextInset, std::max(0.0, y));
        const QString text = metrics.elidedText(localized(key), Qt::ElideRight, box.width());
        painter.drawText(box, Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, text);
    };
    drawLine(m_focusTopEndLine, Qt::black, "BACKGROUND");
    drawLine(m_focusLine, Qt::red, "FOCUS");
    drawLine(m_focusBottomEndLine, Qt::black, "BACKGROUND");
}
