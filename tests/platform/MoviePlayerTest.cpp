/*
 * Tests platform::MoviePlayer, a full-window player that reports through its finished handler and
 * then deletes itself. The fixture shows a 320 x 480 window and waits until it is exposed.
 * makePlayer() creates a player as a child of that window, with a handler that counts finishes and
 * keeps the last error, which is empty on a normal close. The tests play the bundled help video
 * and close it with the Done button, then feed an empty path and a junk file. Self-deletion is
 * observed through QPointer, which becomes null once the player is destroyed.
 */
#include "platform/MoviePlayer.h"

#include "platform/ImageButton.h"

#include <gtest/gtest.h>

#include <QMediaPlayer>
#include <QPointer>
#include <QTemporaryFile>
#include <QTest>

using platform::MoviePlayer;

namespace {

class MoviePlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_window.resize(320, 480);
        m_window.show();
        // An ASSERT in SetUp stops the test before a window that never showed could make it fail
        // in confusing ways.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
    }

    // A player over the window that records how it finished.
    MoviePlayer* makePlayer()
    {
        auto* player = new MoviePlayer(&m_window);
        // The handler captures this; the fixture outlives the player, which is a child of
        // m_window.
        player->setFinishedHandler([this](const QString& error) {
            ++m_finishes;
            m_error = error;
        });
        return player;
    }

    QWidget m_window;
    int m_finishes = 0;
    QString m_error;
};

TEST_F(MoviePlayerTest, TheHelpVideoLoadsWithoutErrorAndDoneClosesThePlayer)
{
    const QString path = platform::movieResourcePath(QStringLiteral("help_smart.mp4"));
    ASSERT_FALSE(path.isEmpty()) << "resources/video/help_smart.mp4 is missing";
    QPointer<MoviePlayer> player = makePlayer();
    EXPECT_EQ(player->geometry(), m_window.rect()) << "full screen";
    player->play(path);
    // Loaded (or already playing): the demuxer and the H.264 decoder are
    // there (gstreamer1.0-plugins-good and gstreamer1.0-libav).
    QTRY_VERIFY_WITH_TIMEOUT(m_finishes > 0 || player->mediaPlayer()->mediaStatus() == QMediaPlayer::BufferedMedia ||
                                 player->mediaPlayer()->mediaStatus() == QMediaPlayer::LoadedMedia ||
                                 player->mediaPlayer()->mediaStatus() == QMediaPlayer::BufferingMedia,
                             15000);
    ASSERT_EQ(m_finishes, 0) << "the player closed: " << m_error.toStdString();
    EXPECT_EQ(player->mediaPlayer()->error(), QMediaPlayer::NoError)
        << player->mediaPlayer()->errorString().toStdString();
    EXPECT_TRUE(player->mediaPlayer()->hasVideo());
    QTRY_VERIFY_WITH_TIMEOUT(player->mediaPlayer()->duration() > 0, 5000);
    // Durations are in milliseconds, so the video must last 10 to 20 seconds.
    EXPECT_GE(player->mediaPlayer()->duration(), 10000);
    EXPECT_LE(player->mediaPlayer()->duration(), 20000);

    QTest::mouseClick(player->doneButton(), Qt::LeftButton);
    // The Done click calls the handler at once with an empty error, while the player itself goes
    // away later.
    EXPECT_EQ(m_finishes, 1);
    EXPECT_TRUE(m_error.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(player.isNull(), 2000);
}

TEST_F(MoviePlayerTest, AMovieThatCannotBePlayedClosesThePlayerWithItsError)
{
    QPointer<MoviePlayer> missing = makePlayer();
    missing->play(QString());
    // An empty path fails synchronously, before play() returns.
    EXPECT_EQ(m_finishes, 1);
    EXPECT_FALSE(m_error.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(missing.isNull(), 2000);

    // Not a movie at all.
    QTemporaryFile junk;
    ASSERT_TRUE(junk.open());
    junk.write("this is not a movie");
    junk.close();
    QPointer<MoviePlayer> broken = makePlayer();
    broken->play(junk.fileName());
    // Junk data fails only once the backend has tried to load it, so the second finish arrives
    // asynchronously.
    QTRY_COMPARE_WITH_TIMEOUT(m_finishes, 2, 15000);
    EXPECT_FALSE(m_error.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(broken.isNull(), 2000);
}

} // namespace
