/*
 * Lays a black widget over a given widget, with a QMediaPlayer rendering into a QVideoWidget and a
 * "Done" button on top; play sets the source and starts. Three paths end playback: the button, the
 * EndOfMedia status and a player error. Each goes through closePlayer, which acts once: it stops,
 * hides and schedules deletion, then hands the finished handler an error text that is empty for a
 * normal end.
 */
#include "platform/MoviePlayer.h"

#include "platform/ImageButton.h"
#include "platform/ResourceLookup.h"

#include <QFont>
#include <QMediaPlayer>
#include <QMouseEvent>
#include <QPalette>
#include <QUrl>
#include <QVideoWidget>

namespace platform {

MoviePlayer::MoviePlayer(QWidget* over) : QWidget(over)
{
    Q_ASSERT(over);
    // The player takes over's whole rect once, in over's own coordinates, since it is over's
    // child.
    setGeometry(over->rect());
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);

    m_video = new QVideoWidget(this);
    m_video->setGeometry(rect());
    m_video->setAspectRatioMode(Qt::KeepAspectRatio);
    m_player = new QMediaPlayer(this);
    m_player->setVideoOutput(m_video);

    // The button is a child of this widget, so it is deleted together with the player.
    m_doneButton = new ImageButton(this);
    m_doneButton->setObjectName(QStringLiteral("movieDone"));
    m_doneButton->setRoundedRectStyle(true);
    m_doneButton->setText(QStringLiteral("Done"));
    QFont font = m_doneButton->font();
    font.setPixelSize(13);
    font.setBold(true);
    m_doneButton->setFont(font);
    m_doneButton->setGeometry(8, 8, 60, 28);
    m_doneButton->setTouchUpInsideAction([this](ImageButton*) { done(); });

    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            done();
    });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString& message) {
        qWarning("Movie player: %s", qPrintable(message));
        // An empty message is replaced, so the handler gets a non-empty text for every error and
        // an empty one only for a normal end.
        closePlayer(message.isEmpty() ? QStringLiteral("the movie cannot be played") : message);
    });

    // raise puts the player above over's other children.
    raise();
    show();
    m_video->show();
    m_doneButton->show();
    // Raised after the video widget is shown, so the video cannot cover it.
    m_doneButton->raise();
}

void MoviePlayer::play(const QString& path)
{
    if (path.isEmpty()) {
        // A handler set before play hears of this at once; one set afterwards is never called,
        // because m_finished is still empty when closePlayer runs.
        closePlayer(QStringLiteral("the movie file is missing"));
        return;
    }
    m_player->setSource(QUrl::fromLocalFile(path));
    m_player->play();
}

MoviePlayer::~MoviePlayer() = default;

void MoviePlayer::setFinishedHandler(std::function<void(const QString&)> handler)
{
    m_finished = std::move(handler);
}

void MoviePlayer::done()
{
    closePlayer(QString());
}

void MoviePlayer::closePlayer(const QString& error)
{
    // Once: the end of the movie and a tap on "Done" may come together.
    if (m_bClosing)
        return;
    m_bClosing = true;
    m_player->stop();
    hide();
    // deleteLater rather than delete: closePlayer runs inside signal handlers of its own children
    // and of the media player.
    deleteLater();
    if (m_finished) {
        // The handler is moved out and cleared before it is called, so it runs once even if it
        // re-enters.
        const auto finished = std::move(m_finished);
        m_finished = nullptr;
        finished(error);
    }
}

// Full screen: nothing under the player takes a tap while it plays.
void MoviePlayer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void MoviePlayer::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

QString movieResourcePath(const QString& name)
{
    // "video/" + name is tried first, then the bare name.
    const QString inFolder = resourcePath(QStringLiteral("video/") + name);
    return inFolder.isEmpty() ? resourcePath(name) : inFolder;
}

} // namespace platform
