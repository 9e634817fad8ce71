// The photo picker, presented full screen by the root view controller, in
// one of two sources:
// - the photo library: a file dialog over the folder of the last photo
//   chosen (the user's pictures folder the first time). The picked photo comes as its reference only (a file:// URL); the receiver
//   reads it, since the file may be large, damaged or no picture at all.
// - the camera: the live picture of the default camera (Qt Multimedia) with
//   a shutter and a cancel button; a shot comes as the original image and
//   no reference.
// The picker never dismisses itself: its owner does that in the handlers.
#pragma once

#include "platform/Image.h"

#include <QImage>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QFileDialog;

namespace platform {

class CameraSession;
class ImageButton;

class PhotoPicker : public QWidget {
public:
    enum class SourceType { PhotoLibrary, Camera };
    // didFinishPickingMediaWithInfo: the original image (camera) and the
    // reference URL (library).
    struct MediaInfo {
        Image originalImage;
        QUrl referenceURL;
    };

    explicit PhotoPicker(SourceType source, QWidget* parent = nullptr);
    ~PhotoPicker() override;

    static bool isSourceTypeAvailable(SourceType source);
    // The user's pictures folder (the home folder when there is none).
    static QString picturesFolder();
    // Where the library picker and the photo file choosers open: the folder
    // of the last photo chosen while it still exists, else picturesFolder.
    static QString startFolder();
    // Remembers the folder of a chosen photo for the next choice.
    static void rememberFolderOf(const QString& chosenPath);

    // Asks the user for one photo file (a modal file dialog over parent,
    // titled title, opening in startFolder); the path chosen, or an empty
    // string when cancelled. The folder is remembered.
    static QString choosePhotoFile(QWidget* parent, const QString& title);
    // What choosePhotoFile shows; tests put their own answer in place of the
    // dialog (null: the dialog again). Gets parent, title and start folder.
    using FileChooser = std::function<QString(QWidget* parent, const QString& title, const QString& folder)>;
    static void setFileChooser(FileChooser chooser);

    SourceType sourceType() const { return m_source; }
    void setDidFinishPicking(std::function<void(PhotoPicker*, const MediaInfo&)> handler);
    void setDidCancel(std::function<void(PhotoPicker*)> handler);

    // What the user's choice does: reports to the handlers.
    void finishPicking(const MediaInfo& info);
    void cancel();

    // The library's file dialog (null for the camera).
    QFileDialog* fileDialog() const { return m_fileDialog; }
    // The camera's shutter: false when no still can be taken now.
    bool takePicture();
    // A still from the camera, handed on as the original image.
    void deliverCapturedImage(const QImage& image);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildLibrary();
    void buildCamera();
    void layoutCamera();

    SourceType m_source;
    std::function<void(PhotoPicker*, const MediaInfo&)> m_didFinish;
    std::function<void(PhotoPicker*)> m_didCancel;
    bool m_bReported = false;
    QFileDialog* m_fileDialog = nullptr;
    std::unique_ptr<CameraSession> m_camera;
    QWidget* m_shutter = nullptr;
    QWidget* m_cancelButton = nullptr;
    QImage m_frame;
};

} // namespace platform
