// The home screen (view 1): the photo sources (camera, album, two-shot
// stereo camera), the load task that turns the chosen photo into the
// document, and the choice of the editor that opens next.
#pragma once

#include "app/AsyncTask.h"
#include "app/MainView.h"
#include "platform/Image.h"
#include "platform/PhotoPicker.h"

#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

struct AppData;
class MainViewController;
class MessageBox;
namespace platform {
class ImageButton;
}

class TitleView : public WorkView {
public:
    // The two-shot camera lives in the stereo screens, above this one: main()
    // supplies how to start it. The starter presents the camera from the
    // controller and calls finished with both shots; the handle it returns
    // keeps the camera alive (released with the home screen).
    using TwoShotFinished = std::function<void(const platform::Image& left, const platform::Image& right)>;
    using TwoShotCameraStarter = std::function<std::shared_ptr<void>(MainViewController*, TwoShotFinished)>;
    static void setTwoShotCameraStarter(TwoShotCameraStarter starter);
    // The settings screen, made by main(); didEnd dismisses it.
    using SettingsScreenFactory = std::function<QWidget*(std::function<void()> didEnd)>;
    static void setSettingsScreenFactory(SettingsScreenFactory factory);

    // Command tags (the buttons).
    enum Command : int {
        kCmdTakePhoto = 101,
        kCmdSelectFromAlbum = 102,
        kCmdMakerInfo = 103,
        kCmdTakeTwoPhotos = 104,
        kCmdSettings = 109,
    };

    // Where the current intake stands.
    enum class State : int {
        Idle = -1, // nothing chosen yet
        CameraPickerOpen = 0,
        CameraPhotoChosen = 1,
        PairDelivered = 2, // by the two-shot camera or --open-pair
        AlbumPickerOpen = 3,
        AlbumPhotoChosen = 4,
    };

    // initWithFrame:andParent:
    TitleView(const QRect& frame, MainView* parent);
    ~TitleView() override;
    // After the slide that brought the home screen: the buttons fade in.
    void onInitialAnimationFinished() override;

    void onCommand(int tag);
    void onTakePhoto();
    void onSelectFromAlbum();
    void onTakeTwoPhotos();
    void onSettings();
    // Without a camera the two-shot button offers the two shots of a stereo
    // pair from files: left, then right, each through
    // platform::PhotoPicker::choosePhotoFile; then the pair's intake.
    void choosePairFromFiles();

    // imagePickerController:didFinishPickingMediaWithInfo: and
    // imagePickerControllerDidCancel:
    void imagePickerDidFinishPicking(const platform::PhotoPicker::MediaInfo& info);
    void imagePickerDidCancel();
    // cameraDidFinishWithLeftImage:rightImage:
    void cameraDidFinishWithLeftImage(const platform::Image& left, const platform::Image& right);

    // The program's --open and --open-pair: the photo as if picked from the
    // album; the pair as the two-shot camera delivers it.
    void openPhoto(const QString& path);
    void openPair(const QString& leftPath, const QString& rightPath);

    State state() const { return m_state; }
    // The picker presented now (null when none).
    platform::PhotoPicker* picker() const { return m_picker; }
    // The edit-mode choice while it is open (null otherwise).
    MessageBox* editModeChoice() const;

protected:
    // Photo files dropped on the home screen: one opens as if picked from the
    // album (reference kept), two as a stereo pair (left and right in file-name
    // order). Anything else with URLs gets an alert saying what can be
    // dropped; a drag without URLs is not let in (the no-drop cursor).
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // No intake under way: nothing loading, no picker, no edit-mode choice.
    bool isReadyForIntake() const;
    void offerPairFromFiles();
    void presentPicker(platform::PhotoPicker::SourceType source);
    void dismissPicker();
    // The load task's hand-off: what the main step starts from (copies of
    // the intake) and what it hands back.
    struct LoadInput {
        platform::Image left;
        platform::Image right;
        QString leftPath; // files still to be read (album photo, --open-pair)
        QString rightPath;
        QUrl assetURL;
    };
    struct LoadResult {
        platform::Image left; // as read (the album write takes the left one)
        platform::Image right;
        // The loaded photo, in a document of its own; null when nothing loaded.
        std::shared_ptr<AppData> loaded;
        // Set when the photo cannot be used.
        QString errorKey;
        QString errorDetail;
        // The document's depth map is the one the photo carried.
        bool photoDepth = false;
        // Why the photo's own depth map was not used (for the log).
        QString depthNote;
    };
    void runLoadTask();
    // Worker thread: reads, checks and loads; writes "org.jpg" and nothing
    // of this screen or of the document.
    static LoadResult loadImage_mainTask(AsyncTask* task, const LoadInput& input);
    // Main thread: takes the loaded photo into the document and goes on.
    void loadImage_postTask(AsyncTask* task, LoadResult result);
    void fadeInButtons();
    // With photoDepth, "use the photo's depth" (the effect screen) is a
    // third option, first and selected.
    void showEditModeChoice(bool photoDepth);
    void showAlert(const QString& titleKey, const QString& messageKey, const QString& detail = QString());
    void forgetIntake();

    State m_state = State::Idle;
    std::shared_ptr<void> m_camera;
    platform::Image m_leftImage;
    platform::Image m_rightImage;
    QUrl m_leftImageAssetURL;
    // Files still to be read by the load task (album photo, --open-pair).
    QString m_leftImagePath;
    QString m_rightImagePath;
    QPointer<platform::PhotoPicker> m_picker;
    QPointer<MessageBox> m_editModeChoice;
    QPixmap m_background;
    bool m_bButtonsFadedIn = false;
    // Last: goes first, so a load still running has ended before the rest.
    TaskHandle m_loadTask;
};
