/*
 * A zooming scroll view that holds the canvas child view, the image it shows and the rules for
 * drawing against panning. setImage stores the image and the dirty rect, then has the child redraw
 * everything or just that rect, reading the image back through getImage. touchesShouldBegin
 * decides which touches reach the child: a double tap toggles the zoom, and in pan-and-zoom mode
 * without passing, the scroll view keeps them. An optional background label sits behind it in the
 * parent and follows its geometry on move and resize.
 */
#include "editing/CanvasView.h"

#include "editing/CanvasChildView.h"
#include "platform/ResourceLookup.h"

#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <cmath>

CanvasViewDelegate::~CanvasViewDelegate() = default;

CanvasView::CanvasView(const QRectF& frame, const QSizeF& imageSize, QWidget* parent)
    : platform::ZoomingScrollView(parent)
{
    setGeometry(frame.toRect());
    const QRectF fitted = fitSize(imageSize, frame);
    // The child's bounds are the image fitted into the frame at zoom 1, so a zoom of 1 shows the
    // whole picture.
    m_child = new CanvasChildView(QRectF(0, 0, fitted.width(), fitted.height()), this);
    // A default maximum; callers may set another after construction.
    setMaximumZoomScale(4.0);
    setMinimumZoomScale(1.0);
    setContentView(m_child, fitted.size());
    setZoomScale(1.0, false);
    setAlwaysBounceHorizontal(true);
    setAlwaysBounceVertical(true);
    // Starts in drawing mode: touches reach the child and panning needs two fingers.
    setPanAndZoom(false, true);
}

CanvasView::~CanvasView()
{
    delete m_background;
}

// Fits size into rect keeping its aspect, centred on the free axis: 1000 x 500 into (0, 40, 400,
// 300) gives sx 0.4, sy 0.6, so the height is trunc(500 * 0.4) = 200 and the result is (0, 90,
// 400, 200). An empty size yields an empty rect at the rect's corner.
QRectF CanvasView::fitSize(const QSizeF& size, const QRectF& rect)
{
    if (size.width() <= 0 || size.height() <= 0)
        return QRectF(rect.topLeft(), QSizeF(0, 0));
    const double sx = rect.width() / size.width();
    const double sy = rect.height() / size.height();
    if (sx > sy) {
        const double w = std::trunc(size.width() * sy);
        return QRectF(rect.x() + (rect.width() - w) / 2, rect.y(), w, rect.height());
    }
    const double h = std::trunc(size.height() * sx);
    return QRectF(rect.x(), rect.y() + (rect.height() - h) / 2, rect.width(), h);
}

void CanvasView::setCanvasDelegate(CanvasViewDelegate* delegate)
{
    m_delegate = delegate;
}
CanvasViewDelegate* CanvasView::canvasDelegate() const
{
    return m_delegate;
}

void CanvasView::addBackgroundImageToSuperview()
{
    QWidget* superview = parentWidget();
    // Without a parent there is nowhere to put the label; a second call keeps the first one.
    if (!superview || m_background)
        return;
    m_background = new QLabel(superview);
    m_background->setScaledContents(true);
    m_background->setPixmap(platform::pixmapResource(QStringLiteral("canvas_bg.png")));
    m_background->setGeometry(geometry());
    m_background->stackUnder(this);
    m_background->show();
}

QWidget* CanvasView::backgroundImageView() const
{
    return m_background;
}

void CanvasView::setImage(const QImage& image)
{
    m_image = image;
    // A null rect marks that everything was redrawn.
    m_rcInvalid = QRectF();
    m_child->redrawAll();
}

void CanvasView::setImage(const QImage& image, const QRectF& rect)
{
    m_image = image;
    m_rcInvalid = rect;
    m_child->redrawRect(rect);
}

const QImage& CanvasView::getImage() const
{
    return m_image;
}
QRectF CanvasView::rcInvalid() const
{
    return m_rcInvalid;
}
CanvasChildView* CanvasView::getContentView() const
{
    return m_child;
}
bool CanvasView::getPanAndZoom() const
{
    return m_bPanAndZoom;
}
bool CanvasView::passEventToChildInPanZoomMode() const
{
    return m_bPassEventToChildInPanZoomMode;
}

QPointF CanvasView::normalizeTouch(const platform::Touch* touch) const
{
    if (!touch)
        return QPointF(0, 0);
    return contentPoint(*touch);
}

// Scales a canvas point to a picture of the given width: width 1000 over 250-point bounds
// multiplies it by 4; zero bounds leave the point as it is.
void CanvasView::convertTo(int width, QPointF* point) const
{
    Q_ASSERT(point);
    const double boundsWidth = m_child->boundsSize().width();
    if (boundsWidth <= 0)
        return;
    *point *= width / boundsWidth;
}

void CanvasView::setPanAndZoom(bool panAndZoom, bool passEventToChild)
{
    m_bPanAndZoom = panAndZoom;
    m_bPassEventToChildInPanZoomMode = passEventToChild;
    // Pan mode delays touches to the content and pans with one finger; drawing mode keeps one
    // finger for the child.
    setDelaysContentTouches(panAndZoom);
    setPanMinimumNumberOfTouches(panAndZoom ? 1 : 2);
}

bool CanvasView::touchesShouldBegin(const platform::TouchSet&, const platform::TouchEvent& event, QWidget*)
{
    if (event.allTouches.empty())
        return false;
    const platform::Touch& touch = event.allTouches.front();
    // A double tap zooms back to 1 when zoomed in, otherwise zooms towards a 2-point square around
    // the touch; it never reaches the child, so it draws nothing.
    if (touch.tapCount == 2) {
        if (zoomScale() > 1.0) {
            setZoomScale(1.0, true);
        } else {
            const QPointF p = normalizeTouch(&touch);
            zoomToRect(QRectF(p.x() - 1, p.y() - 1, 2, 2), true);
        }
        return false;
    }
    if (m_bPanAndZoom && !m_bPassEventToChildInPanZoomMode)
        return false;
    // Only single-finger touches go to the child; more fingers are left to panning and pinching.
    return event.allTouches.size() == 1;
}

bool CanvasView::touchesShouldCancelInContentView(QWidget*)
{
    // Touches already handed to the content view may always be taken back by the scroll view.
    return true;
}

void CanvasView::layoutSubviews()
{
    // Keep the picture centred on every axis where it is smaller than the view.
    const QSizeF content = contentSize();
    setContentFrameOrigin(QPointF(width() > content.width() ? (width() - content.width()) / 2 : 0,
                                  height() > content.height() ? (height() - content.height()) / 2 : 0));
}

void CanvasView::paintEvent(QPaintEvent*)
{
    // The content view's drop shadow: offset (1, 1), about 3 points soft, 0.7 dark.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(m_child->geometry()).translated(1, 1);
    painter.setPen(Qt::NoPen);
    // Three layered rounded rects, each at a quarter of 0.7 opacity, so the shadow darkens towards
    // the frame where the layers overlap.
    for (int i = 3; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, static_cast<int>(0.7 * 255 / 4)));
        painter.drawRoundedRect(frame.adjusted(-i, -i, i, i), i, i);
    }
}

void CanvasView::moveEvent(QMoveEvent* event)
{
    ZoomingScrollView::moveEvent(event);
    // The label shares the canvas's parent, so the same geometry keeps it exactly behind.
    if (m_background)
        m_background->setGeometry(geometry());
}

void CanvasView::resizeEvent(QResizeEvent* event)
{
    ZoomingScrollView::resizeEvent(event);
    if (m_background)
        m_background->setGeometry(geometry());
}
