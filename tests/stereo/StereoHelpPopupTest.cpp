// The help popups of the two stereo screens: the pair alignment on arrival,
// the two-shot camera before the camera opens.
#include "stereo/CalibView.h"
#include "stereo/TwoShotCamera.h"

#include "app/AppData.h"
#include "app/MainView.h"
#include "app/MainViewController.h"
#include "platform/UserDefaults.h"
#include "stereo/CameraPicker.h"
#include "ui/Popup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

// Searches only the view's direct children and skips any popup that is already closing. A popup
// that was just closed therefore no longer counts as shown, even while it still exists; the
// QPointer checks below wait for its actual deletion.
Popup* popupOn(QWidget* view)
{
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* popup = dynamic_cast<Popup*>(child); popup && !popup->isClosing())
            return popup;
    return nullptr;
}

class StereoHelpPopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the preference storage at a file in the temporary directory before each test, so
        // the help flags set here start from and write to that file; TearDown hands back an empty
        // path afterwards.
        platform::UserDefaults::setStoragePath(
            QDir::temp().filePath(QStringLiteral("nimbalight-stereo-help-test.ini")));
    }
    void TearDown() override { platform::UserDefaults::setStoragePath(QString()); }
};

TEST_F(StereoHelpPopupTest, PairAlignmentShowsItsHelpOnArrivalWhileWantedAndNotWhenComingBack)
{
    // Registers a factory so that selecting PairAlignment builds a CalibView; it is unregistered
    // with nullptr once the root is gone.
    MainView::registerWorkView(ViewId::PairAlignment, [](const QRect& frame, MainView* parent) -> WorkView* {
        return new CalibView(frame, parent);
    });
    auto root = std::make_unique<MainView>(QRect(0, 0, 320, 480), nullptr);
    root->show();
    // Gives AppData a left and right thumbnail and their size, so the alignment view has a pair to
    // show when it arrives.
    QImage thumb(250, 188, QImage::Format_ARGB32);
    thumb.fill(Qt::darkGreen);
    root->getAppData()->m_leftThumb = platform::Image(thumb);
    root->getAppData()->m_rightThumb = platform::Image(thumb);
    root->getAppData()->m_thumbWidth = 250;
    root->getAppData()->m_thumbHeight = 188;
    // Selects the view, completes the transition at once instead of waiting for it, and returns
    // the popup found on the view that is now current, or null.
    auto arrive = [&](bool isBack) {
        root->selectWorkView(ViewId::PairAlignment, isBack);
        root->finishTransition();
        return popupOn(root->currentWorkView());
    };

    platform::UserDefaults::setBool(QStringLiteral("ShowCalibHelp"), true);
    root->selectWorkView(ViewId::PairAlignment, false);
    QPointer<Popup> popup = arrive(false);
    ASSERT_FALSE(popup.isNull());
    EXPECT_EQ(popup->sceneCount(), 1);
    EXPECT_EQ(popup->showPopupPrefKey(), QStringLiteral("ShowCalibHelp"));
    EXPECT_EQ(arrive(true), nullptr) << "coming back never shows it";
    popup = arrive(false);
    ASSERT_FALSE(popup.isNull());
    popup->onClose(); // unticked: it comes again
    // Processes events until the closed popup has been deleted, failing after 2000 ms.
    QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 2000);
    EXPECT_TRUE(platform::UserDefaults::boolForKey(QStringLiteral("ShowCalibHelp")));
    platform::UserDefaults::setBool(QStringLiteral("ShowCalibHelp"), false);
    EXPECT_EQ(arrive(false), nullptr);

    // The root is destroyed and deferred deletions are flushed first, so no widget scheduled for
    // deletion outlives the factory registration that built it.
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MainView::registerWorkView(ViewId::PairAlignment, nullptr);
}

TEST_F(StereoHelpPopupTest, ClosingTheTwoShotHelpOpensTheCameraWhateverTheBoxSays)
{
    // Each round sets the flag to true again, because a ticked round stores false.
    for (const bool tick : {false, true}) {
        SCOPED_TRACE(tick ? "ticked" : "unticked");
        platform::UserDefaults::setBool(QStringLiteral("ShowTwoShotHelp"), true);
        auto controller = std::make_unique<MainViewController>();
        controller->window()->show();
        TwoShotCamera camera;
        camera.invokeCamera(controller.get());
        // While the help is up, no picker is presented yet; it appears only when the popup closes.
        EXPECT_EQ(controller->modalViewController(), nullptr) << "the help first";
        QPointer<Popup> popup = popupOn(controller->view());
        ASSERT_FALSE(popup.isNull());
        EXPECT_EQ(popup->sceneCount(), 1);
        EXPECT_EQ(popup->currentSceneIndex(), 0);
        if (tick)
            popup->onCheckDoNotShowAgain();
        popup->onClose();
        EXPECT_EQ(controller->modalViewController(), camera.picker()) << "the camera opens as the help closes";
        ASSERT_NE(camera.picker(), nullptr);
        // The stored flag ends as the opposite of the tick, but the camera opens in both rounds.
        EXPECT_EQ(platform::UserDefaults::boolForKey(QStringLiteral("ShowTwoShotHelp")), !tick);
        QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 2000);
    }
}

TEST_F(StereoHelpPopupTest, ACaptureEndedWhileItsHelpIsOpenOpensNoCamera)
{
    platform::UserDefaults::setBool(QStringLiteral("ShowTwoShotHelp"), true);
    auto controller = std::make_unique<MainViewController>();
    auto camera = std::make_unique<TwoShotCamera>();
    camera->invokeCamera(controller.get());
    QPointer<Popup> popup = popupOn(controller->view());
    ASSERT_FALSE(popup.isNull());
    // The camera object is destroyed while its help is still open, so closing the help must not
    // present a picker for it.
    camera.reset();
    popup->onClose();
    EXPECT_EQ(controller->modalViewController(), nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 2000);
}

} // namespace
