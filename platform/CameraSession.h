// The default camera as the pickers use it (Qt Multimedia: QCamera,
// QMediaCaptureSession, QImageCapture and a QVideoSink): every live frame and
// every captured still is handed to the owner, which paints the picture
// itself (a QVideoWidget's native video window would hide any overlay).
#pragma once

#include <QImage>

#include <functional>
#include <memory>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QObject;
class QVideoSink;

namespace platform {

class CameraSession {
public:
    using ImageHandler = std::function<void(const QImage&)>;

    // The machine's default camera, or null when it has none. onFrame gets
    // each live frame, onStill each full-size still that takePicture asked
    // for; both run on the main thread, in the context of `context` (no call
    // reaches a context that is gone).
    static std::unique_ptr<CameraSession> openDefault(QObject* context, ImageHandler onFrame, ImageHandler onStill);
    ~CameraSession();

    CameraSession(const CameraSession&) = delete;
    CameraSession& operator=(const CameraSession&) = delete;

    void start();
    void stop();
    // Asks for a still; false when none can be taken now (not ready, or a
    // still already on its way).
    bool takePicture();

private:
    CameraSession() = default;

    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QImageCapture> m_imageCapture;
    std::unique_ptr<QVideoSink> m_videoSink;
    bool m_bCapturing = false;
};

} // namespace platform
