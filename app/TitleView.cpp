/*
 * The home screen: five image buttons that fade in once the screen is in place, and the entry
 * points that bring a photo or a pair in (camera or album picker, the two-shot camera, two file
 * dialogs, or files dropped on the view). Every path fills the same members (m_state, the left and
 * right images and paths, the asset URL) and ends in runLoadTask. That task reads the files,
 * checks sizes and a pair's proportions, fits any embedded depth, and builds a fresh AppData off
 * the live document. The post step adopts it and opens an editor chosen from m_state and the
 * remembered edit mode. isReadyForIntake refuses a new intake while a load, picker or edit-mode
 * choice is under way.
 */
#include "app/TitleView.h"

#include "app/AppData.h"
#include "app/AsyncTask.h"
#include "app/ImageHelpers.h"
#include "app/MainViewController.h"
#include "app/PhotoIntake.h"
#include "app/PhotoReader.h"
#include "app/PortraitReader.h"
#include "platform/AlertView.h"
#include "platform/CameraDevice.h"
#include "platform/ImageButton.h"
#include "platform/PhotoAlbum.h"
#include "platform/ResourceLookup.h"
#include "platform/StringTable.h"
#include "platform/SystemLog.h"
#include "platform/ViewTag.h"
#include "share/Preferences.h"
#include "ui/KeyCommands.h"
#include "ui/Localized.h"
#include "ui/MessageBox.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// The length of each button's opacity animation in fadeIn.
constexpr int kFadeInMs = 400;
// Only the album command has a shortcut, so only its tooltip gains a key suffix, and Ctrl+O
// reaches onCommand like a click even while the buttons are still transparent.
constexpr KeyCommand kKeys[] = {{"Ctrl+O", TitleView::kCmdSelectFromAlbum}};
// The options of the edit-mode choice.
constexpr int kSmartSelectionOption = 1;
// These tags go to MessageBox::addButton and come back as the close handler's selected value.
constexpr int kPaintingOption = 2;
constexpr int kPhotoDepthOption = 3; // only for a photo that carries its depth

// A function-local static, so a starter set before any TitleView exists is kept for every later
// one; it stays empty until setTwoShotCameraStarter is called, which onTakeTwoPhotos checks.
TitleView::TwoShotCameraStarter& twoShotCameraStarter()
{
    static TitleView::TwoShotCameraStarter starter;
    return starter;
}

// Shared in the same way; onSettings logs and does nothing while it is empty.
TitleView::SettingsScreenFactory& settingsScreenFactory()
{
    static TitleView::SettingsScreenFactory factory;
    return factory;
}

// The button starts fully transparent.
void makeTransparent(QWidget* button)
{
    // Opacity 0 keeps the button invisible but still clickable until fadeInButtons runs.
    auto* effect = new QGraphicsOpacityEffect(button);
    effect->setOpacity(0.0);
    button->setGraphicsEffect(effect);
}

// The button fades from transparent to opaque; the effect goes when done,
// so that the button draws as any other afterwards.
void fadeIn(QWidget* button)
{
    // Without an opacity effect there is nothing to animate, so a button already faded in stays as
    // it is.
    auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(button->graphicsEffect());
    if (!effect)
        return;
    // The animation is parented to the button and deleted when it stops.
    auto* fade = new QPropertyAnimation(effect, "opacity", button);
    fade->setDuration(kFadeInMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    // The connection's context is the button, so the lambda cannot run after the button is gone.
    QObject::connect(fade, &QAbstractAnimation::finished, button, [button] { button->setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// The local files among urls, in file-name order; empty when any of them is
// not a local file.
QStringList localFilesByName(const QList<QUrl>& urls)
{
    // A single non-local URL empties the whole result, so dropEvent shows its alert rather than
    // opening part of the drop.
    QStringList paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile() || url.toLocalFile().isEmpty())
            return {};
        paths.append(QFileInfo(url.toLocalFile()).absoluteFilePath());
    }
    // Cameras and stereo tools number or suffix the shots (_L/_R, 001/002),
    // so the name orders them; the path breaks ties between folders.
    std::sort(paths.begin(), paths.end(), [](const QString& a, const QString& b) {
        // Example: /b/img_001.jpg sorts before /a/IMG_002.jpg since names compare without case;
        // /a/shot.jpg and /b/shot.jpg tie on name and the full path puts /a first.
        const int byName = QFileInfo(a).fileName().compare(QFileInfo(b).fileName(), Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a < b;
    });
    return paths;
}

} // namespace

// Replaces the shared starter for every TitleView, present and later.
void TitleView::setTwoShotCameraStarter(TwoShotCameraStarter starter)
{
    twoShotCameraStarter() = std::move(starter);
}

void TitleView::setSettingsScreenFactory(SettingsScreenFactory factory)
{
    settingsScreenFactory() = std::move(factory);
}

TitleView::TitleView(const QRect& frame, MainView* parent) : WorkView(frame, parent)
{
    setAcceptDrops(true);
    // When this resource is missing the pixmap is null and paintEvent draws a gradient instead.
    m_background = platform::pixmapResource(QStringLiteral("Default.png"));

    struct ButtonSpec {
        const char* normal;
        const char* pressed;
        int tag;
        // The point centerView puts the button's centre on.
        double x, y;
        const char* tooltip; // string key
    };
    // The settings button's x depends on the view's width, so it sits 25 px in from the right
    // edge.
    const ButtonSpec buttons[] = {
        {"take_photo.png", "take_photo_down.png", kCmdTakePhoto, 62, 396, "TIP_TAKE_PHOTO"},
        {"select_from_album.png", "select_from_album_down.png", kCmdSelectFromAlbum, 164, 396, "TIP_ALBUM"},
        {"take_two_photos.png", "take_two_photos_down.png", kCmdTakeTwoPhotos, 262, 396, "TIP_TWO_PHOTOS"},
        {"main_settings.png", "main_settings_down.png", kCmdSettings, width() - 25.0, 25, "TIP_SETTINGS"},
    };
    // One handler for every button: the command is the tag read back from the button that was
    // clicked.
    auto onButton = [this](platform::ImageButton* button) { onCommand(platform::viewTag(button)); };
    for (const ButtonSpec& b : buttons) {
        platform::ImageButton* button = platform::makeImageButton(
            QString::fromLatin1(b.normal), QString::fromLatin1(b.pressed), b.tag, onButton, this);
        platform::centerView(button, b.x, b.y);
        // Empty for a tag without a shortcut, giving a plain tooltip; the album button gets the
        // tip followed by " (Ctrl+O)" in that key text's form.
        const QString keys = keyCommandText(kKeys, b.tag);
        button->setToolTip(keys.isEmpty() ? localized(b.tooltip)
                                          : QStringLiteral("%1 (%2)").arg(localized(b.tooltip), keys));
        makeTransparent(button);
    }
    platform::ImageButton* maker = platform::makeImageButton(
        QStringLiteral("maker_logo.png"), QStringLiteral("maker_logo_down.png"), kCmdMakerInfo, onButton, this);
    // Horizontally centred, its bottom edge on the view's bottom.
    maker->move((width() - maker->width()) / 2, height() - maker->height());
    maker->setToolTip(localized("TIP_MAKER_INFO"));
    makeTransparent(maker);
    installKeyCommands(this, kKeys, [this](int tag) { onCommand(tag); });

    // The buttons fade in once the screen is in place: a slide that brings
    // it is drawn from a picture taken as it starts, so a fade behind it
    // would not be seen and the buttons would pop in when it ends. The slide
    // is set up after this constructor, hence the look on the next turn.
    QTimer::singleShot(0, this, [this] {
        // While a transition runs the fade waits for onInitialAnimationFinished; fadeInButtons'
        // flag makes whichever comes second do nothing.
        if (!m_parent->isTransitionRunning())
            fadeInButtons();
    });
}

// Called when the transition ends; harmless if the timer already faded the buttons in.
void TitleView::onInitialAnimationFinished()
{
    fadeInButtons();
}

void TitleView::fadeInButtons()
{
    // Without this flag a second call would restart every button's fade from transparent.
    if (m_bButtonsFadedIn)
        return;
    m_bButtonsFadedIn = true;
    // Looks only at direct children of the view that are ImageButtons.
    const QObjectList kids = children();
    for (QObject* child : kids)
        if (auto* button = dynamic_cast<platform::ImageButton*>(child))
            fadeIn(button);
}

// The picker is dismissed only when it is the controller's current modal, so another screen's
// modal is never closed; no animation, as this view is going away.
TitleView::~TitleView()
{
    // A picker still open belongs to this intake.
    if (m_picker && m_parent && m_parent->viewController() &&
        m_parent->viewController()->modalViewController() == m_picker)
        m_parent->viewController()->dismissModalViewControllerAnimated(false);
}

// Unknown tags are ignored.
void TitleView::onCommand(int tag)
{
    switch (tag) {
    case kCmdTakePhoto: onTakePhoto(); break;
    case kCmdSelectFromAlbum: onSelectFromAlbum(); break;
    case kCmdTakeTwoPhotos: onTakeTwoPhotos(); break;
    case kCmdSettings: onSettings(); break;
    case kCmdMakerInfo: {
        // An alert with only an OK button; its buttons have no handler.
        auto* alert =
            new platform::AlertView(localized("MAKER_INFO_TITLE"), localized("MAKER_INFO_MSG"), localized("OK"), {});
        alert->show(this);
        break;
    }
    default: break;
    }
}

void TitleView::onTakePhoto()
{
    // Checked before m_state changes, so a device without a camera leaves the intake state
    // untouched.
    if (!platform::PhotoPicker::isSourceTypeAvailable(platform::PhotoPicker::SourceType::Camera)) {
        showAlert(QString(), QStringLiteral("NO_CAMERA_DEVICE"));
        return;
    }
    // Set before presenting, so imagePickerDidFinishPicking can tell which picker answered.
    m_state = State::CameraPickerOpen;
    presentPicker(platform::PhotoPicker::SourceType::Camera);
}

void TitleView::onSelectFromAlbum()
{
    m_state = State::AlbumPickerOpen;
    presentPicker(platform::PhotoPicker::SourceType::PhotoLibrary);
}

void TitleView::onTakeTwoPhotos()
{
    // Without a camera the user is offered two photo files instead.
    if (!platform::hasCamera()) {
        offerPairFromFiles();
        return;
    }
    if (!twoShotCameraStarter()) {
        platform::systemLog("The two-shot camera is not available in this build\n");
        return;
    }
    // The camera may answer after this view is destroyed; the QPointer drops that answer.
    QPointer<TitleView> self(this);
    // m_camera keeps whatever the starter returns for as long as this view holds it.
    m_camera = twoShotCameraStarter()(m_parent->viewController(),
                                      [self](const platform::Image& left, const platform::Image& right) {
                                          if (self)
                                              self->cameraDidFinishWithLeftImage(left, right);
                                      });
}

void TitleView::offerPairFromFiles()
{
    auto* alert = new platform::AlertView(QString(), localized("NO_CAMERA_CHOOSE_PAIR_FILES"), localized("CANCEL"),
                                          {localized("CHOOSE_PAIR_FILES")});
    QPointer<TitleView> self(this);
    alert->setClickedButtonHandler([self](platform::AlertView* view, int index) {
        // Only the choose-files button goes on; Cancel and any other index do nothing.
        if (!self || index != view->firstOtherButtonIndex())
            return;
        // The file dialogs run their own event loop: they open once the
        // alert has gone, not from inside its button.
        QTimer::singleShot(0, self.data(), [self] {
            if (self)
                self->choosePairFromFiles();
        });
    });
    alert->show(this);
}

void TitleView::choosePairFromFiles()
{
    // The dialogs are not opened while another intake is under way.
    if (!isReadyForIntake())
        return;
    QPointer<TitleView> self(this);
    const QString left = platform::PhotoPicker::choosePhotoFile(window(), localized("CHOOSE_LEFT_PHOTO"));
    // self is checked again after each dialog, since the view can be destroyed while the dialog's
    // own event loop runs.
    if (!self || left.isEmpty())
        return;
    const QString right = platform::PhotoPicker::choosePhotoFile(window(), localized("CHOOSE_RIGHT_PHOTO"));
    if (!self || right.isEmpty())
        return;
    openPair(left, right);
}

bool TitleView::isReadyForIntake() const
{
    // A load running, a picker open or an edit-mode choice showing each block drops and the file
    // dialogs.
    return !m_loadTask.isRunning() && !m_picker && !m_editModeChoice;
}

void TitleView::dragEnterEvent(QDragEnterEvent* event)
{
    // Whether the URLs are local files is only decided on drop.
    if (event->mimeData()->hasUrls() && isReadyForIntake())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TitleView::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls() || !isReadyForIntake()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Name order decides which file is the left shot: with x_L.jpg and x_R.jpg, x_L.jpg becomes
    // the left one.
    const QStringList paths = localFilesByName(event->mimeData()->urls());
    // Zero paths (a non-local URL) or three or more fall through to the alert.
    if (paths.size() == 1) {
        openPhoto(paths.first());
    } else if (paths.size() == 2) {
        openPair(paths.at(0), paths.at(1));
    } else {
        // Web links, three photos, a mix: say what works instead of guessing.
        showAlert(QString(), QStringLiteral("DROP_ONE_OR_TWO_PHOTOS"));
    }
}

void TitleView::onSettings()
{
    MainViewController* controller = m_parent->viewController();
    if (!settingsScreenFactory() || !controller) {
        platform::systemLog("The settings screen is not available in this build\n");
        return;
    }
    // The screen gets a callback that closes it as an animated modal; a null widget is never
    // presented.
    QWidget* settings = settingsScreenFactory()([controller] { controller->dismissModalViewControllerAnimated(true); });
    if (settings)
        controller->presentModalViewController(settings, true);
}

void TitleView::presentPicker(platform::PhotoPicker::SourceType source)
{
    auto* picker = new platform::PhotoPicker(source);
    QPointer<TitleView> self(this);
    picker->setDidFinishPicking([self](platform::PhotoPicker*, const platform::PhotoPicker::MediaInfo& info) {
        if (self)
            self->imagePickerDidFinishPicking(info);
    });
    picker->setDidCancel([self](platform::PhotoPicker*) {
        if (self)
            self->imagePickerDidCancel();
    });
    // Recorded before presenting, so drops and the file dialogs are refused while the picker is
    // open.
    m_picker = picker;
    if (MainViewController* controller = m_parent->viewController()) {
        controller->presentModalViewController(picker, true);
    } else {
        // A root view without a controller (in tests): the picker covers the screen.
        picker->setParent(this);
        picker->setGeometry(rect());
        picker->show();
    }
}

void TitleView::dismissPicker()
{
    // Cleared first, so a second call returns at once and isReadyForIntake sees no picker even
    // while dismissal is still animating.
    platform::PhotoPicker* picker = m_picker;
    m_picker = nullptr;
    if (!picker)
        return;
    MainViewController* controller = m_parent->viewController();
    // Only the controller's current modal is dismissed through it; a picker shown inside this view
    // (or no longer on top) is hidden and deleted later, which avoids deleting it inside its own
    // callback.
    if (controller && controller->modalViewController() == picker) {
        controller->dismissModalViewControllerAnimated(true);
    } else {
        picker->hide();
        picker->deleteLater();
    }
}

void TitleView::imagePickerDidFinishPicking(const platform::PhotoPicker::MediaInfo& info)
{
    // An answer while no picker state is current only closes the picker.
    if (m_state == State::CameraPickerOpen || m_state == State::AlbumPickerOpen) {
        m_leftImage = info.originalImage;
        m_leftImageAssetURL = info.referenceURL;
        // An album photo comes as its file; the load task reads it.
        m_leftImagePath = info.originalImage.isNull() && info.referenceURL.isLocalFile()
                              ? info.referenceURL.toLocalFile()
                              : QString();
        m_rightImage = platform::Image();
        m_rightImagePath.clear();
        // The advanced state tells loadImage_postTask whether to save to the album and which
        // editor to open.
        m_state = m_state == State::CameraPickerOpen ? State::CameraPhotoChosen : State::AlbumPhotoChosen;
    } else {
        dismissPicker();
        return;
    }
    // The picker goes before the load starts; runLoadTask copies the members, so later changes do
    // not reach the running task.
    dismissPicker();
    runLoadTask();
}

void TitleView::imagePickerDidCancel()
{
    dismissPicker();
}

// The two shots arrive as images; the paths are cleared so the task reads no files and a pair gets
// no embedded depth.
void TitleView::cameraDidFinishWithLeftImage(const platform::Image& left, const platform::Image& right)
{
    m_state = State::PairDelivered;
    m_leftImage = left;
    m_rightImage = right;
    m_leftImageAssetURL = QUrl();
    m_leftImagePath.clear();
    m_rightImagePath.clear();
    runLoadTask();
}

void TitleView::openPhoto(const QString& path)
{
    // Reuses the album path: this state is what imagePickerDidFinishPicking accepts, and with no
    // picker open dismissPicker returns at once.
    m_state = State::AlbumPickerOpen;
    imagePickerDidFinishPicking({platform::Image(), QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())});
}

void TitleView::openPair(const QString& leftPath, const QString& rightPath)
{
    m_state = State::PairDelivered;
    m_leftImage = platform::Image();
    m_rightImage = platform::Image();
    m_leftImageAssetURL = QUrl();
    m_leftImagePath = leftPath;
    m_rightImagePath = rightPath;
    runLoadTask();
}

void TitleView::runLoadTask()
{
    // The task works on a copy of the intake members taken here, not on the view's fields.
    m_loadTask.start(
        this,
        [input = LoadInput{m_leftImage, m_rightImage, m_leftImagePath, m_rightImagePath, m_leftImageAssetURL}](
            AsyncTask* t) { return loadImage_mainTask(t, input); },
        [this](AsyncTask* t, LoadResult result) { loadImage_postTask(t, std::move(result)); });
}

TitleView::LoadResult TitleView::loadImage_mainTask(AsyncTask*, const LoadInput& input)
{
    // Nothing is written to "org.jpg" before every picture has been read and
    // found fit.
    LoadResult result;
    result.left = input.left;
    result.right = input.right;
    PhotoProblem problem = PhotoProblem::None;
    cv::Mat depth;
    // The left file is read first; if it is unusable the right one is never read.
    if (!input.leftPath.isEmpty()) {
        PortraitPhoto read = readPortraitPhoto(input.leftPath);
        if (read.photo.isNull()) {
            result.errorKey = photoProblemKey(read.problem);
            result.errorDetail = read.detail;
            return result;
        }
        result.left = read.photo;
        result.depthNote = read.depthNote;
        // A pair's depth comes from matching its two shots.
        if (input.rightPath.isEmpty() && input.right.isNull())
            depth = read.depth;
    }
    if (!input.rightPath.isEmpty()) {
        const PortraitPhoto read = readPortraitPhoto(input.rightPath);
        if (read.photo.isNull()) {
            result.errorKey = photoProblemKey(read.problem);
            result.errorDetail = read.detail;
            return result;
        }
        result.right = read.photo;
    }
    const platform::Image& left = result.left;
    const platform::Image& right = result.right;
    // No left picture (no path and no image) returns with no error; the post step then does
    // nothing.
    if (left.isNull())
        return result;
    // Only the left picture's size is checked.
    problem = checkPhotoSize(left.size());
    if (problem != PhotoProblem::None) {
        result.errorKey = photoProblemKey(problem);
        return result;
    }
    // Tolerance is 1% of the left aspect ratio: left 4000x3000 (1.333) allows 0.0133, so a
    // 2000x1500 right passes and a 3000x2000 right (1.5) fails.
    if (!right.isNull() && std::abs(double(right.width()) / right.height() - double(left.width()) / left.height()) >
                               0.01 * left.width() / left.height()) {
        // The two shots of a pair must show the same frame (the right one may
        // come smaller, in proportion).
        result.errorKey = QStringLiteral("PAIR_SIZE_MISMATCH");
        return result;
    }
    cv::Mat depthMap;
    if (!depth.empty()) {
        // The map's size is worked out from a working size whose longest side is 400, not from the
        // full photo.
        const QSize working = fitLongestSide(400, left.width(), left.height());
        // A map refused here writes its reason over the reader's note, and the empty depthMap
        // means the photo is treated as having no depth.
        depthMap = fitDepthToPhoto(depth, left.size(), depthMapSize(working.width(), left.width(), left.height()),
                                   &result.depthNote);
    }
    auto loaded = std::make_shared<AppData>();
    QString error;
    // The photo is loaded into a fresh AppData; the app's own data changes only in the post step,
    // so a failure leaves the current document as it was.
    if (!loadPhotoIntoDocument(*loaded, left, right, input.assetURL, &error, depthMap)) {
        result.errorKey = QStringLiteral("PHOTO_SAVE_FAILED");
        result.errorDetail = error;
        return result;
    }
    result.loaded = std::move(loaded);
    // Decides whether the edit-mode choice offers the photo's own depth.
    result.photoDepth = !depthMap.empty();
    return result;
}

void TitleView::loadImage_postTask(AsyncTask*, LoadResult result)
{
    if (!result.errorKey.isEmpty()) {
        // The home screen stays as it was before the choice.
        platform::systemLog("Photo intake failed: %s (%s)\n", qPrintable(result.errorKey),
                            qPrintable(result.errorDetail));
        // The detail, when present, is shown under the message in parentheses.
        showAlert(QStringLiteral("PHOTO_LOAD_FAILED_TITLE"), result.errorKey, result.errorDetail);
        // Resetting to Idle drops the failed intake's pictures and paths.
        forgetIntake();
        return;
    }
    m_leftImage = result.left;
    m_rightImage = result.right;
    if (m_leftImage.isNull())
        return;
    // The note is logged whether it came from the reader or from fitDepthToPhoto's refusal.
    if (!result.depthNote.isEmpty())
        platform::systemLog("The photo's own depth map is not used: %s\n", qPrintable(result.depthNote));
    // result.loaded is set only when every step succeeded.
    if (result.loaded)
        adoptLoadedPhoto(*m_parent->getAppData(), *result.loaded);

    // Any value other than the two remembered modes, an empty one included, leaves None and shows
    // the choice.
    const QString mode = prefs::stringForKey(prefs::kInitialEditMode);
    ViewId editViewId = ViewId::None;
    if (mode == QLatin1String(prefs::kEditModeFree))
        editViewId = ViewId::ManualPainting;
    else if (mode == QLatin1String(prefs::kEditModeWatershed))
        editViewId = ViewId::SmartSelection;

    const bool autoSave = prefs::boolForKey(prefs::kAutoSaveInCamera);
    switch (m_state) {
    case State::CameraPhotoChosen:
    case State::AlbumPhotoChosen:
        // Album photos are never written back; only camera shots are, and only with auto-save on.
        if (m_state == State::CameraPhotoChosen && autoSave) {
            // The album write's result is of no consequence to the intake.
            QString error;
            // An empty return counts as a failed write; it is only logged.
            if (platform::writeImageToSavedPhotosAlbum(m_leftImage, &error).isEmpty())
                platform::systemLog("Writing the camera photo to the album failed: %s\n", qPrintable(error));
        }
        // With its own depth a photo's editors open on that map.
        if (editViewId != ViewId::None)
            m_parent->selectWorkView(editViewId, false);
        else
            showEditModeChoice(result.photoDepth);
        break;
    case State::PairDelivered:
        if (autoSave) {
            QString error;
            if (platform::writeImageToSavedPhotosAlbum(m_leftImage, &error).isEmpty())
                platform::systemLog("Writing the left shot to the album failed: %s\n", qPrintable(error));
        }
        // A pair always goes to alignment, whatever edit mode is remembered.
        m_parent->selectWorkView(ViewId::PairAlignment, false);
        break;
    // States without a chosen photo or pair do nothing here.
    default: break;
    }
}

void TitleView::forgetIntake()
{
    m_state = State::Idle;
    m_leftImage = platform::Image();
    m_rightImage = platform::Image();
    m_leftImageAssetURL = QUrl();
    m_leftImagePath.clear();
    m_rightImagePath.clear();
}

void TitleView::showEditModeChoice(bool photoDepth)
{
    auto* box = new MessageBox(this);
    box->setText(localized("WHICH_METHOD_TO_SEL_FOCUS_AREA"), localized("WHICH_METHOD_TO_SEL_FOCUS_AREA_HILIGHT"),
                 QRect(30, 25, 245, 100));
    // With depth three options share the row; without it the two remaining ones are centred.
    if (photoDepth) {
        // The photo's own depth comes first and selected: it needs no editing.
        box->addButton(kPhotoDepthOption, QStringLiteral("btn_depth.png"), localized("USE_PHOTO_DEPTH"),
                       QRect(5, 82, 90, 90));
        box->addButton(kSmartSelectionOption, QStringLiteral("btn_smart.png"), localized("WATERSHED_MODE"),
                       QRect(95, 82, 90, 90));
        box->addButton(kPaintingOption, QStringLiteral("btn_manual.png"), localized("FREE_MODE"),
                       QRect(185, 82, 90, 90));
    } else {
        box->addButton(kSmartSelectionOption, QStringLiteral("btn_smart.png"), localized("WATERSHED_MODE"),
                       QRect(62, 82, 90, 90));
        box->addButton(kPaintingOption, QStringLiteral("btn_manual.png"), localized("FREE_MODE"),
                       QRect(162, 82, 90, 90));
    }
    box->setDoNotShowAgain(localized("REMEMBER_AND_DO_NOT_SHOW"), QRect(20, 182, 240, 100));
    box->addButton(MessageBox::kCloseButtonTag, QString(), localized("CONTINUE"), QRect(110, 226, 100, 30));
    // Stored so isReadyForIntake refuses a new intake while the choice shows.
    m_editModeChoice = box;
    QPointer<TitleView> self(this);
    // guard lets the handler read the checkbox only while the box still exists.
    QPointer<MessageBox> guard(box);
    box->showWithCloseHandler([self, guard](int selected) {
        if (!self)
            return;
        // The depth option opens the effect directly and stores no preference.
        if (selected == kPhotoDepthOption) {
            // Only photos with depth offer it: nothing to remember for others.
            self->m_parent->selectWorkView(ViewId::Effect, false);
            return;
        }
        // Any selected value other than the smart-selection tag opens manual painting, and the
        // checkbox then remembers the free mode.
        const bool smart = selected == kSmartSelectionOption;
        if (guard && guard->isDoNotShowAgainChecked())
            prefs::setString(prefs::kInitialEditMode,
                             QString::fromLatin1(smart ? prefs::kEditModeWatershed : prefs::kEditModeFree));
        self->m_parent->selectWorkView(smart ? ViewId::SmartSelection : ViewId::ManualPainting, false);
    });
}

MessageBox* TitleView::editModeChoice() const
{
    return m_editModeChoice;
}

void TitleView::showAlert(const QString& titleKey, const QString& messageKey, const QString& detail)
{
    // Both keys are looked up in the string table; detail goes on its own line in parentheses,
    // e.g. "message\n(detail)", and an empty title key gives no title.
    QString message = platform::localizedString(messageKey);
    if (!detail.isEmpty())
        message += QStringLiteral("\n(") + detail + QLatin1Char(')');
    const QString title = titleKey.isEmpty() ? QString() : platform::localizedString(titleKey);
    auto* alert = new platform::AlertView(title, message, localized("OK"), {});
    alert->show(this);
}

void TitleView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_background.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The background is stretched over the whole view, ignoring its proportions.
        painter.drawPixmap(rect(), m_background);
        return;
    }
    // Without the picture: a plain dark backdrop.
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(40, 44, 52));
    gradient.setColorAt(1, QColor(10, 10, 12));
    painter.fillRect(rect(), gradient);
}
