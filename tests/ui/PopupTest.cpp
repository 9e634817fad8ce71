/*
 * Exercises Popup, a paged help card built over a screen widget with the window passed separately.
 * It is filled page by page with setTitle, setText and newScene, can be given a do-not-show-again
 * box tied to a UserDefaults key and a help video, and is then started with showWithCloseHandler.
 * The tests cover the drop in, page turns by taps, arrows and swipes, closing, and the movie
 * player. They read state through accessors such as currentSceneIndex, pageTransition, isDropping
 * and moviePlayer. Each test points UserDefaults at a temporary ini file with the key set to true,
 * so writes made on close can be seen.
 */
#include "ui/Popup.h"

#include "platform/ImageButton.h"
#include "platform/Label.h"
#include "platform/MoviePlayer.h"
#include "platform/ResourceLookup.h"
#include "platform/UserDefaults.h"
#include "platform/ViewTransition.h"
#include "tests/support/Screenshot.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

using platform::ImageButton;
using platform::ViewTransition;

namespace {

// The key bound to the do-not-show-again box; SetUp sets it to true before every test.
const QString kKey = QStringLiteral("ShowPopupTestHelp");

class PopupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Redirects UserDefaults to a file in the temp directory; TearDown passes an empty path
        // again after each test.
        platform::UserDefaults::setStoragePath(QDir::temp().filePath(QStringLiteral("nimbalight-popup-test.ini")));
        platform::UserDefaults::setBool(kKey, true);
        m_window.resize(320, 480);
        // The popup is parented to m_screen, while m_window is given separately and later becomes
        // the movie player's parent.
        m_screen = new QWidget(&m_window);
        m_screen->setGeometry(m_window.rect());
        m_below = new QPushButton(QStringLiteral("screen"), m_screen);
        m_below->setGeometry(m_screen->rect());
        QObject::connect(m_below, &QPushButton::clicked, [this] { ++m_belowClicks; });
        m_window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    void TearDown() override { platform::UserDefaults::setStoragePath(QString()); }

    // A popup of pages pages, each titled with its number, dropped in.
    Popup* makePopup(int pages, bool withBox = true)
    {
        // Scene 0 exists from construction and newScene runs only before pages after the first, so
        // sceneCount equals pages.
        auto* popup = new Popup(m_screen, &m_window);
        for (int i = 0; i < pages; ++i) {
            if (i > 0)
                popup->newScene();
            popup->setTitle(QStringLiteral("Page %1").arg(i + 1));
            popup->setText(QStringLiteral("Line of page %1, with a highlight.").arg(i + 1), QStringLiteral("highlight"),
                           QStringLiteral("1"), QRect(44, 385, 240, 80));
        }
        if (withBox)
            popup->setDoNotShowAgain(QStringLiteral("Do not show this again"), kKey, QRect(20, 415, 200, 60));
        return popup;
    }

    // waitDropped polls up to 2 s for isDropping to clear. waitTurned polls up to 3 s for
    // pageTransition to become null, meaning no curl is running.
    static void waitDropped(Popup* popup) { QTRY_VERIFY_WITH_TIMEOUT(!popup->isDropping(), 2000); }
    static void waitTurned(Popup* popup) { QTRY_VERIFY_WITH_TIMEOUT(popup->pageTransition() == nullptr, 3000); }
    // (160, 250) is inside the card in popup coordinates.
    static void tapCard(Popup* popup) { QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(160, 250)); }
    // A swipe is a press, a single move and a release. The direction of that one move decides what
    // it counts as.
    static void swipe(Popup* popup, QPoint from, QPoint to)
    {
        QTest::mousePress(popup, Qt::LeftButton, {}, from);
        QTest::mouseMove(popup, to);
        QTest::mouseRelease(popup, Qt::LeftButton, {}, to);
    }
    static bool visibleAndEnabled(ImageButton* b) { return b->isVisible() && b->isEnabled(); }

    QWidget m_window;
    QWidget* m_screen = nullptr;
    QPushButton* m_below = nullptr;
    int m_belowClicks = 0;
};

TEST_F(PopupTest, DropsInFromOneCardHeightAboveWhileTheScreenTakesNoTouches)
{
    QPointer<Popup> popup = makePopup(1);
    popup->showWithCloseHandler({});
    EXPECT_EQ(popup->parentWidget(), m_screen);
    EXPECT_EQ(popup->size(), m_screen->size());
    // The popup starts 480 above and m_screen ignores mouse events while it drops. That attribute
    // is cleared once the popup reaches (0, 0).
    EXPECT_EQ(popup->y(), -480);
    EXPECT_TRUE(popup->isDropping());
    EXPECT_TRUE(m_screen->testAttribute(Qt::WA_TransparentForMouseEvents));
    QTest::qWait(100);
    EXPECT_GT(popup->y(), -480);
    EXPECT_LT(popup->y(), 0);
    waitDropped(popup);
    EXPECT_EQ(popup->pos(), QPoint(0, 0));
    EXPECT_FALSE(m_screen->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The fixed controls sit where the card's artwork has room for them.
    EXPECT_EQ(popup->buttonWithTag(Popup::kCloseTag)->geometry().center(), QPoint(289, 29));
    EXPECT_EQ(popup->buttonWithTag(Popup::kPrevTag)->geometry().center(), QPoint(129, 449));
    EXPECT_EQ(popup->buttonWithTag(Popup::kNextTag)->geometry().center(), QPoint(189, 449));
    EXPECT_EQ(popup->pageLabel()->geometry(), QRect(140, 435, 40, 30));
    // Modal once shown: a tap goes to the card, not to the screen under it.
    QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(10, 470));
    EXPECT_EQ(m_belowClicks, 0);
}

TEST_F(PopupTest, OnePageShowsNeitherArrowsNorLabelAndATapDoesNothing)
{
    Popup* popup = makePopup(1);
    popup->showWithCloseHandler({});
    waitDropped(popup);
    EXPECT_EQ(popup->sceneCount(), 1);
    EXPECT_EQ(popup->currentSceneIndex(), 0);
    EXPECT_TRUE(popup->scene(0)->isVisible());
    EXPECT_FALSE(popup->buttonWithTag(Popup::kPrevTag)->isVisible());
    EXPECT_FALSE(popup->buttonWithTag(Popup::kNextTag)->isVisible());
    EXPECT_FALSE(popup->pageLabel()->isVisible());
    // With one page, neither a tap nor a right swipe starts a transition or moves the index.
    tapCard(popup);
    swipe(popup, QPoint(60, 250), QPoint(200, 260));
    EXPECT_EQ(popup->currentSceneIndex(), 0);
    EXPECT_EQ(popup->pageTransition(), nullptr);
}

TEST_F(PopupTest, PagesTurnOnTapsArrowsAndRightSwipesWithinTheirBounds)
{
    Popup* popup = makePopup(3);
    popup->showWithCloseHandler({});
    waitDropped(popup);
    ImageButton* prev = popup->buttonWithTag(Popup::kPrevTag);
    ImageButton* next = popup->buttonWithTag(Popup::kNextTag);

    // A step is an action followed by the expected index, page label and the enabled state of each
    // arrow.
    struct Step {
        const char* action;
        int index;
        const char* label;
        bool prevEnabled;
        bool nextEnabled;
    };
    // On the first page going back does nothing; on the last, going on.
    const std::vector<Step> steps = {
        {"start", 0, "1/3", false, true},      {"swipe right", 0, "1/3", false, true},
        {"prev arrow", 0, "1/3", false, true}, {"tap", 1, "2/3", true, true},
        {"next arrow", 2, "3/3", true, false}, {"tap", 2, "3/3", true, false},
        {"next arrow", 2, "3/3", true, false}, {"swipe right", 1, "2/3", true, true},
        {"swipe left", 2, "3/3", true, false}, {"prev arrow", 1, "2/3", true, true},
        {"swipe down", 2, "3/3", true, false},
    };
    // After each action and any curl, only the current scene is visible and the label reads
    // index+1/count. Both arrows stay visible but are enabled only where a turn is possible.
    for (const Step& step : steps) {
        const std::string action = step.action;
        if (action == "swipe right")
            swipe(popup, QPoint(60, 250), QPoint(200, 270));
        else if (action == "swipe left")
            swipe(popup, QPoint(200, 250), QPoint(60, 250));
        else if (action == "swipe down")
            swipe(popup, QPoint(100, 150), QPoint(140, 300)); // more down than across: a tap
        else if (action == "tap")
            tapCard(popup);
        else if (action == "prev arrow")
            QTest::mouseClick(prev, Qt::LeftButton);
        else if (action == "next arrow")
            QTest::mouseClick(next, Qt::LeftButton);
        waitTurned(popup);
        // The trace is added after the wait, so only the checks carry the action name.
        SCOPED_TRACE(action);
        EXPECT_EQ(popup->currentSceneIndex(), step.index);
        for (int i = 0; i < popup->sceneCount(); ++i)
            EXPECT_EQ(popup->scene(i)->isVisible(), i == step.index) << "page " << i;
        EXPECT_EQ(popup->pageLabel()->text().toStdString(), step.label);
        EXPECT_TRUE(popup->pageLabel()->isVisible());
        EXPECT_TRUE(prev->isVisible());
        EXPECT_TRUE(next->isVisible());
        EXPECT_EQ(prev->isEnabled(), step.prevEnabled);
        EXPECT_EQ(next->isEnabled(), step.nextEnabled);
    }
}

TEST_F(PopupTest, APageTurnIsAHalfSecondCurlUpForwardAndDownBackThatShowsBothPagesMidway)
{
    Popup* popup = makePopup(2);
    popup->showWithCloseHandler({});
    waitDropped(popup);
    const QImage first = popup->grab().toImage();

    popup->onNext();
    // QPointer guards the transition, which may be deleted when it finishes.
    QPointer<ViewTransition> turn = popup->pageTransition();
    ASSERT_FALSE(turn.isNull());
    EXPECT_EQ(turn->kind(), ViewTransition::Kind::CurlUp);
    EXPECT_DOUBLE_EQ(turn->duration(), 0.5);
    EXPECT_EQ(popup->currentSceneIndex(), 1) << "the page changes at once; only the picture follows";
    turn->seek(0.3);
    const QImage midway = turn->grab().toImage();
    testsupport::saveScreenshot(turn, QStringLiteral("popup_curl_midway"));
    // finish ends the curl, and waitTurned then confirms the popup has released the transition.
    turn->finish();
    waitTurned(popup);
    const QImage second = popup->grab().toImage();
    ASSERT_NE(first, second);
    // A third of the way the top left still shows the first page's title,
    // the bottom right is lifted away: the picture is neither page.
    EXPECT_NE(midway, first);
    EXPECT_NE(midway, second);
    // The rect is in device pixels of the grabbed image.
    const QRect title(40, 60, 120, 40); // device pixels of "Page 1" / "Page 2"
    EXPECT_EQ(midway.copy(title), first.copy(title));

    // Going back uses CurlDown and must end on a picture identical to the first grab.
    popup->onPrev();
    ASSERT_NE(popup->pageTransition(), nullptr);
    EXPECT_EQ(popup->pageTransition()->kind(), ViewTransition::Kind::CurlDown);
    waitTurned(popup);
    EXPECT_EQ(popup->grab().toImage(), first);
}

TEST_F(PopupTest, ClosingRunsTheHandlerThenWritesTheBoxThenSlidesUpAndGoes)
{
    struct Case {
        bool tick;
        bool written;
    };
    // Unticked keeps the popup (the key stays YES); ticked turns it off.
    for (const Case c : {Case{false, true}, Case{true, false}}) {
        SCOPED_TRACE(c.tick ? "ticked" : "unticked");
        // The key is preset to the opposite of what closing must write. The handler should still
        // see the old value, and the final read proves a write happened.
        platform::UserDefaults::setBool(kKey, !c.written);
        QPointer<Popup> popup = makePopup(2);
        std::vector<bool> seenInHandler;
        popup->showWithCloseHandler([&] {
            seenInHandler.push_back(platform::UserDefaults::boolForKey(kKey));
            // The handler runs while the card is still at y 0, before it starts moving.
            EXPECT_EQ(popup->y(), 0) << "the handler runs before the card moves";
        });
        waitDropped(popup);
        popup->onNext();
        waitTurned(popup);
        ASSERT_NE(popup->doNotShowAgainButton(), nullptr);
        // showPopupAgain is true until the box is ticked; ticking flips it without turning the
        // page.
        EXPECT_TRUE(popup->showPopupAgain());
        if (c.tick) {
            QTest::mouseClick(popup->doNotShowAgainButton(), Qt::LeftButton);
            EXPECT_FALSE(popup->showPopupAgain());
            EXPECT_EQ(popup->currentSceneIndex(), 1) << "ticking the box does not turn the page";
        }
        QTest::mouseClick(popup->buttonWithTag(Popup::kCloseTag), Qt::LeftButton);
        EXPECT_EQ(seenInHandler, std::vector<bool>{!c.written}) << "the key is written after the handler";
        EXPECT_EQ(platform::UserDefaults::boolForKey(kKey), c.written);
        // onClose is called directly as a second close while the popup slides out.
        popup->onClose(); // a second tap during the slide changes nothing
        EXPECT_EQ(seenInHandler.size(), 1u);
        ASSERT_FALSE(popup.isNull());
        // After 100 ms the popup should be partway up. The isNull guard covers a popup that is
        // already gone.
        QTest::qWait(100);
        if (!popup.isNull()) {
            EXPECT_LT(popup->y(), 0);
            EXPECT_GT(popup->y(), -480);
        }
        QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 2000);
    }
    // Both popups are gone, so the button under them takes clicks again.
    QTest::mouseClick(m_below, Qt::LeftButton);
    EXPECT_EQ(m_belowClicks, 1) << "the screen takes touches again";
}

TEST_F(PopupTest, WithoutABoxClosingLeavesEveryKeyAlone)
{
    // The key is false and there is no box, so a true value afterwards would mean closing wrote
    // the key.
    platform::UserDefaults::setBool(kKey, false);
    QPointer<Popup> popup = makePopup(2, false);
    popup->showWithCloseHandler({});
    waitDropped(popup);
    EXPECT_EQ(popup->doNotShowAgainButton(), nullptr);
    popup->onClose();
    QTRY_VERIFY_WITH_TIMEOUT(popup.isNull(), 2000);
    EXPECT_FALSE(platform::UserDefaults::boolForKey(kKey));
}

TEST_F(PopupTest, TheVideoButtonIsThereOnlyWithAVideoOnEveryPage)
{
    Popup* plain = makePopup(1);
    plain->showWithCloseHandler({});
    // Without setVideoHelp there is no video button, and onVideoHelp creates no player.
    EXPECT_EQ(plain->buttonWithTag(Popup::kVideoTag), nullptr);
    plain->onVideoHelp();
    EXPECT_EQ(plain->moviePlayer(), nullptr);
    plain->onClose();

    Popup* popup = makePopup(2);
    popup->setVideoHelp(QStringLiteral("help_smart.mp4"));
    popup->showWithCloseHandler({});
    waitDropped(popup);
    ImageButton* video = popup->buttonWithTag(Popup::kVideoTag);
    ASSERT_NE(video, nullptr);
    EXPECT_TRUE(video->isVisible());
    // The button sits 52 from the right edge at y 15; a 30-wide button would be at x 320 - 30 - 52
    // = 238.
    EXPECT_EQ(video->pos(), QPoint(320 - video->width() - 52, 15));
    popup->onNext();
    waitTurned(popup);
    EXPECT_TRUE(video->isVisible());
    // After a turn, the button's bottom is still below y 0 and childAt its centre returns the
    // button itself, so it stays above the new page.
    EXPECT_GT(video->y() + video->height(), 0);
    QWidget* hit = popup->childAt(video->geometry().center());
    EXPECT_EQ(hit, video) << "above the page";
}

TEST_F(PopupTest, TheVideoPlaysFullScreenOverTheControllerAndClosingItReturnsToThePopup)
{
    QPointer<Popup> popup = makePopup(2);
    popup->setVideoHelp(QStringLiteral("help_smart.mp4"));
    popup->showWithCloseHandler({});
    waitDropped(popup);
    popup->onNext();
    waitTurned(popup);

    QTest::mouseClick(popup->buttonWithTag(Popup::kVideoTag), Qt::LeftButton);
    // The player is parented to m_window and fills its rect; a second onVideoHelp returns the same
    // player.
    QPointer<platform::MoviePlayer> player = popup->moviePlayer();
    ASSERT_FALSE(player.isNull());
    EXPECT_EQ(player->parentWidget(), &m_window) << "presented by the controller, over the whole window";
    EXPECT_EQ(player->geometry(), m_window.rect());
    EXPECT_TRUE(player->isVisible());
    EXPECT_FALSE(player->isClosing()) << "the movie is there and starts";
    popup->onVideoHelp();
    EXPECT_EQ(popup->moviePlayer(), player.data()) << "one player at a time";

    // Tapping done makes the player delete itself. The popup stays visible on scene 1 and
    // moviePlayer returns null.
    QTest::mouseClick(player->doneButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(player.isNull(), 2000);
    ASSERT_FALSE(popup.isNull());
    EXPECT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->currentSceneIndex(), 1) << "back on the page it was opened from";
    EXPECT_EQ(popup->moviePlayer(), nullptr);
}

} // namespace
