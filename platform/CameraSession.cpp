/*
 * Wraps the default camera. openDefault wires a QCamera, a QImageCapture and a QVideoSink into one
 * QMediaCaptureSession and connects their signals to the caller's handlers, with context as the
 * receiver. start and stop drive the camera. takePicture asks for one still at a time, and
 * m_bCapturing stays set until that still or a capture error arrives.
 */
#include "platform/CameraSession.h"

#include "platform/SystemLog.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

namespace platform {

std::unique_ptr<CameraSession> CameraSession::openDefault(QObject* context, ImageHandler onFrame, ImageHandler onStill)
{
    const QCameraDevice device = QMediaDevices::defaultVideoInput();
    if (device.isNull())
        return nullptr;
    // The constructor is private, so only this factory creates sessions, and the caller owns the
    // result.
    std::unique_ptr<CameraSession> camera(new CameraSession);
    CameraSession* self = camera.get();
    self->m_session = std::make_unique<QMediaCaptureSession>();
    self->m_camera = std::make_unique<QCamera>(device);
    self->m_imageCapture = std::make_unique<QImageCapture>();
    self->m_videoSink = std::make_unique<QVideoSink>();
    self->m_session->setCamera(self->m_camera.get());
    self->m_session->setImageCapture(self->m_imageCapture.get());
    self->m_session->setVideoSink(self->m_videoSink.get());

    // With context as the receiver, the handlers stop being called once context is destroyed. Each
    // live frame is converted to a QImage for onFrame.
    QObject::connect(self->m_videoSink.get(), &QVideoSink::videoFrameChanged, context,
                     [onFrame = std::move(onFrame)](const QVideoFrame& frame) {
                         if (onFrame)
                             onFrame(frame.toImage());
                     });
    // imageAvailable carries the full still; imageCaptured only its preview.
    QObject::connect(self->m_imageCapture.get(), &QImageCapture::imageAvailable, context,
                     [self, onStill = std::move(onStill)](int, const QVideoFrame& frame) {
                         // The flag is cleared before the handler runs, so the handler may ask for
                         // the next still.
                         self->m_bCapturing = false;
                         if (onStill)
                             onStill(frame.toImage());
                     });
    QObject::connect(self->m_imageCapture.get(), &QImageCapture::errorOccurred, context,
                     [self](int, QImageCapture::Error, const QString& message) {
                         // A failed capture also frees takePicture for a new request.
                         self->m_bCapturing = false;
                         systemLog("Camera capture failed: %s\n", qPrintable(message));
                     });
    QObject::connect(
        self->m_camera.get(), &QCamera::errorOccurred, context,
        [](QCamera::Error, const QString& message) { systemLog("Camera failed: %s\n", qPrintable(message)); });
    return camera;
}

CameraSession::~CameraSession()
{
    m_camera->stop();
}

void CameraSession::start()
{
    m_camera->start();
}

void CameraSession::stop()
{
    m_camera->stop();
}

bool CameraSession::takePicture()
{
    // Only one still can be pending at a time.
    if (m_bCapturing || !m_imageCapture->isReadyForCapture())
        return false;
    // A negative id means the request was not made, and the flag stays clear.
    if (m_imageCapture->capture() < 0)
        return false;
    m_bCapturing = true;
    return true;
}

} // namespace platform
