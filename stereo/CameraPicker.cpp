/*
 * Shows the default camera's live frames, painted by this widget itself, and hands each captured
 * still to the owner's handler. The camera session is asked for in the constructor with two
 * callbacks: frames go to deliverFrame, which keeps the latest and repaints, and stills go to
 * deliverCapturedImage. Showing the widget starts the session and hiding it stops it and drops the
 * kept frame. The overlay is reparented onto this widget and kept covering it on each resize.
 */
#include "stereo/CameraPicker.h"

#include "platform/CameraSession.h"
#include "platform/SystemLog.h"

#include <QPainter>

#include <cstdint>

CameraPicker::CameraPicker(QWidget* parent) : QWidget(parent)
{
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);

    m_camera = platform::CameraSession::openDefault(
        this, [this](const QImage& frame) { deliverFrame(frame); },
        [this](const QImage& still) { deliverCapturedImage(still); });
}

CameraPicker::~CameraPicker() = default;

bool CameraPicker::hasCamera() const
{
    return m_camera != nullptr;
}

void CameraPicker::setCameraOverlayView(QWidget* overlay)
{
    // A different earlier overlay is deleted; passing the same one again keeps it. QPointer reads
    // null once the overlay is deleted elsewhere.
    if (m_overlay && m_overlay != overlay)
        delete m_overlay.data();
    m_overlay = overlay;
    if (!overlay)
        return;
    overlay->setParent(this);
    overlay->setGeometry(rect());
    overlay->raise();
    overlay->show();
}

QWidget* CameraPicker::cameraOverlayView() const
{
    return m_overlay;
}

void CameraPicker::setDidFinishPicking(DidFinishPicking handler)
{
    m_didFinishPicking = std::move(handler);
}

bool CameraPicker::takePicture()
{
    return m_camera && m_camera->takePicture();
}

void CameraPicker::deliverCapturedImage(const QImage& image)
{
    if (image.isNull()) {
        // An empty capture reaches no handler.
        platform::systemLog("Camera capture gave no picture\n");
        return;
    }
    // A copy of the handler: the owner may replace it, or close this picker,
    // while it runs.
    const DidFinishPicking handler = m_didFinishPicking;
    if (handler)
        handler(platform::Image(image.convertToFormat(QImage::Format_ARGB32), 1));
}

void CameraPicker::deliverFrame(const QImage& frame)
{
    m_frame = frame;
    update();
}

void CameraPicker::paintEvent(QPaintEvent*)
{
    if (m_frame.isNull())
        return;
    // Shown as the ghost of a shot is (see the header): upright, scaled to
    // the width, at the top.
    const int w = width();
    // Height follows the frame's aspect at the view's width, in 64 bits so the product cannot
    // overflow: a 640 x 480 frame in a 320-wide view is 320 * 480 / 640 = 240 high.
    const int h = int(int64_t(w) * m_frame.height() / m_frame.width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRect(0, 0, w, h), m_frame);
}

void CameraPicker::resizeEvent(QResizeEvent*)
{
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

void CameraPicker::showEvent(QShowEvent*)
{
    if (m_camera)
        m_camera->start();
}

void CameraPicker::hideEvent(QHideEvent*)
{
    if (m_camera)
        m_camera->stop();
    // Without the kept frame the view paints only black until the next session delivers one.
    m_frame = QImage();
}
