#include "stereo/TwoShotCamera.h"

#include "app/ImageHelpers.h"
#include "app/MainView.h"
#include "app/MainViewController.h"
#include "platform/UserDefaults.h"
#include "stereo/CameraOverlayView.h"
#include "stereo/CameraPicker.h"
#include "ui/HelpPopups.h"
#include "ui/Popup.h"

namespace {

constexpr int kShotDisplayWidth = 600;

} // namespace

TwoShotCameraDelegate::~TwoShotCameraDelegate() = default;

platform::Image scaleToWidth600(const platform::Image& image)
{
    return scaleImage(image, kShotDisplayWidth);
}

TwoShotCamera::TwoShotCamera() = default;

TwoShotCamera::~TwoShotCamera()
{
    // The picker belongs to the controller and may outlive this object for a
    // moment; nothing it does may reach us any more.
    CameraPicker* picker = m_imgPicker;
    if (!picker)
        return;
    picker->setDidFinishPicking({});
    if (CameraOverlayView* view = overlay())
        view->setCamera(nullptr);
    if (m_parentController && m_parentController->modalViewController() == picker)
        m_parentController->dismissModalViewControllerAnimated(false);
    else
        delete picker; // not shown yet (the help popup is open): nobody else has it
}

CameraPicker* TwoShotCamera::picker() const
{
    return m_imgPicker;
}

CameraOverlayView* TwoShotCamera::overlay() const
{
    if (!m_imgPicker)
        return nullptr;
    return dynamic_cast<CameraOverlayView*>(m_imgPicker->cameraOverlayView());
}

void TwoShotCamera::invokeCamera(MainViewController* parentController)
{
    Q_ASSERT(parentController);
    // A new capture always starts with the left shot.
    clearShots();
    if (m_imgPicker)
        dismissPicker();
    m_parentController = parentController;

    auto* picker = new CameraPicker();
    picker->setDidFinishPicking([this](const platform::Image& image) { imagePickerDidFinishPicking(image); });
    QWidget* parentView = parentController->view();
    const QRect bounds = parentView ? parentView->rect() : QRect(QPoint(0, 0), parentController->window()->size());
    picker->resize(bounds.size());
    picker->setCameraOverlayView(new CameraOverlayView(bounds, this));
    m_imgPicker = picker;

    if (auto* popup = static_cast<Popup*>(createTwoshotHelpPopup())) {
        // Closing the popup opens the picker, whatever its check box says;
        // unless this capture has ended meanwhile (the picker goes with it).
        popup->showWithCloseHandler([this, capture = QPointer<CameraPicker>(picker)] {
            if (capture && capture == m_imgPicker)
                presentPicker();
        });
        return;
    }
    presentPicker();
}

QWidget* TwoShotCamera::createTwoshotHelpPopup()
{
    // None while "ShowTwoShotHelp" is off; without one the camera opens at once.
    if (!m_parentController || !m_parentController->view())
        return nullptr;
    return ::createTwoshotHelpPopup(m_parentController->view(), m_parentController->window());
}

void TwoShotCamera::presentPicker()
{
    if (m_imgPicker && m_parentController)
        m_parentController->presentModalViewController(m_imgPicker, true);
}

void TwoShotCamera::dismissPicker()
{
    CameraPicker* picker = m_imgPicker;
    m_imgPicker = nullptr;
    if (!picker)
        return;
    picker->setDidFinishPicking({});
    if (m_parentController && m_parentController->modalViewController() == picker)
        m_parentController->dismissModalViewControllerAnimated(true);
    else
        picker->deleteLater();
}

void TwoShotCamera::clearShots()
{
    m_leftImage = platform::Image();
    m_rightImage = platform::Image();
    m_leftImageForDisplay = platform::Image();
}

void TwoShotCamera::onClickTakePicture()
{
    if (m_imgPicker)
        m_imgPicker->takePicture();
}

void TwoShotCamera::onClickCancel()
{
    // No shot of a cancelled capture is kept for a later one.
    clearShots();
    dismissPicker();
}

void TwoShotCamera::imagePickerDidFinishPicking(const platform::Image& originalImage)
{
    // A still that arrives after the capture was cancelled is dropped.
    if (!m_imgPicker || originalImage.isNull())
        return;

    if (m_leftImage.isNull()) {
        m_leftImage = originalImage;
        // Upright, as the picker shows the live frames, so that the ghost
        // lies over the scene the way the user sees it.
        m_leftImageForDisplay = scaleToWidth600(originalImage);
        if (CameraOverlayView* view = overlay())
            view->update();
        return;
    }

    m_rightImage = scaleToWidth600(originalImage);
    dismissPicker();
    // The delegate may start a task or even drop this camera: nothing of
    // ours is touched after the call.
    const platform::Image left = m_leftImage;
    const platform::Image right = m_rightImage;
    if (m_delegate)
        m_delegate->cameraDidFinishWithLeftImage(left, right);
}
