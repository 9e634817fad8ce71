// The help popups of the two editing screens, as the root view brings them.
#include "editing/AdvEditDepthView.h"
#include "editing/FreeEditDepthView.h"

#include "app/MainView.h"
#include "app/PhotoIntake.h"
#include "platform/UserDefaults.h"
#include "ui/Popup.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {

class OtherScreen : public WorkView {
public:
    using WorkView::WorkView;
};

// The popup laid over view and not closing, or null.
Popup* popupOn(QWidget* view)
{
    // Only direct children of the view are searched, and a popup that is running its closing
    // animation is passed over, so a popup that was just dismissed does not count as present.
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (auto* popup = dynamic_cast<Popup*>(child); popup && !popup->isClosing())
            return popup;
    return nullptr;
}

// The test parameter is the screen under test, ManualPainting or SmartSelection; key() and
// painting() derive from it the preference name and the popup shape that each test expects.
class EditHelpPopupTest : public ::testing::TestWithParam<ViewId> {
protected:
    void SetUp() override
    {
        // Points the user defaults at a file in the temp directory so the help flags written here
        // are kept apart; TearDown clears the path again.
        platform::UserDefaults::setStoragePath(QDir::temp().filePath(QStringLiteral("nimbalight-edit-help-test.ini")));
        // Factories for the two editing screens let selectWorkView build them; TearDown
        // unregisters both by registering nullptr.
        MainView::registerWorkView(ViewId::ManualPainting, [](const QRect& frame, MainView* parent) -> WorkView* {
            return new FreeEditDepthView(frame, parent);
        });
        MainView::registerWorkView(ViewId::SmartSelection, [](const QRect& frame, MainView* parent) -> WorkView* {
            return new AdvEditDepthView(frame, parent);
        });
        m_root = std::make_unique<MainView>(QRect(0, 0, 320, 480), nullptr);
        QImage photo(400, 300, QImage::Format_ARGB32);
        photo.fill(QColor(90, 140, 60));
        QString error;
        // A flat 400 x 300 photo goes into the document first, because the editing screens open
        // over it; a failed load stops the test with the loader's message.
        ASSERT_TRUE(loadPhotoIntoDocument(*m_root->getAppData(), platform::Image(photo), {}, {}, &error))
            << error.toStdString();
        m_root->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_root.get()));
    }

    void TearDown() override
    {
        m_root.reset();
        // Deferred deletions left by the destroyed root run before the factories are unregistered.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (ViewId id : {ViewId::ManualPainting, ViewId::SmartSelection})
            MainView::registerWorkView(id, nullptr);
        platform::UserDefaults::setStoragePath(QString());
    }

    // Arrives at the screen under test the way the user does (an animated
    // switch, ended at once, so its entry animation has finished).
    Popup* arrive(bool isBack)
    {
        m_root->selectWorkView(GetParam(), isBack);
        m_root->finishTransition();
        return popupOn(m_root->currentWorkView());
    }

    QString key() const { return painting() ? QStringLiteral("ShowPaintingHelp") : QStringLiteral("ShowStrokingHelp"); }
    bool painting() const { return GetParam() == ViewId::ManualPainting; }

    std::unique_ptr<MainView> m_root;
};

TEST_P(EditHelpPopupTest, ShowsOnArrivalWhileWantedNotWhenComingBackAndTheBoxTurnsItOff)
{
    // With the key true, the first arrival must bring the popup.
    platform::UserDefaults::setBool(key(), true);
    m_root->selectWorkView(GetParam(), false);
    QPointer<Popup> popup = arrive(false);
    ASSERT_FALSE(popup.isNull());
    // The painting help has 2 scenes and no video button; the smart selection help has 6 scenes
    // and a video button.
    EXPECT_EQ(popup->sceneCount(), painting() ? 2 : 6);
    EXPECT_EQ(popup->showPopupPrefKey(), key());
    EXPECT_EQ(popup->buttonWithTag(Popup::kVideoTag) != nullptr, !painting());
    // Ticking the box and then closing writes false to the key; the QPointer turns null once the
    // popup is deleted after its closing animation.
    popup->onCheckDoNotShowAgain();
    popup->onClose();
    QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 2000);
    EXPECT_FALSE(platform::UserDefaults::boolForKey(key()));
    EXPECT_EQ(arrive(false), nullptr) << "turned off";

    platform::UserDefaults::setBool(key(), true); // the settings' revive action
    // isBack true is the arrival from a later screen, which shows nothing even with the key back
    // on.
    EXPECT_EQ(arrive(true), nullptr) << "coming back never shows it";
    EXPECT_NE(arrive(false), nullptr);
}

INSTANTIATE_TEST_SUITE_P(PaintingAndSmartSelection, EditHelpPopupTest,
                         ::testing::Values(ViewId::ManualPainting, ViewId::SmartSelection));

// Here the help is opened by command with the key already false: the popup still appears, has no
// do-not-show-again box, and closing it leaves the key false.
TEST_F(EditHelpPopupTest, TheHelpButtonShowsTheSmartSelectionHelpWithoutTheBoxAndLeavesTheKey)
{
    platform::UserDefaults::setBool(QStringLiteral("ShowStrokingHelp"), false);
    m_root->selectWorkView(ViewId::SmartSelection, false);
    auto* view = dynamic_cast<AdvEditDepthView*>(m_root->currentWorkView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(popupOn(view), nullptr);
    view->onCommand(AdvEditDepthView::kCmdHelp);
    QPointer<Popup> popup = popupOn(view);
    ASSERT_FALSE(popup.isNull());
    EXPECT_EQ(popup->sceneCount(), 6);
    EXPECT_EQ(popup->doNotShowAgainButton(), nullptr);
    EXPECT_EQ(popup->videoHelpFile(), QStringLiteral("help_smart.mp4"));
    popup->onClose();
    QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 2000);
    EXPECT_FALSE(platform::UserDefaults::boolForKey(QStringLiteral("ShowStrokingHelp")));
}

} // namespace
