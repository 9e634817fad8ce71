// The full-screen movie player: a black view laid over a whole window (or
// any view) that plays one media file fitted into it, with a "Done" button
// at its top left. It closes itself when the user taps "Done" or the movie
// has played to its end, tells its finished handler and deletes itself, so
// the view under it is back as it was.
//
// Decoding is Qt Multimedia's (GStreamer on Debian): an MP4 with H.264
// video needs the demuxer of gstreamer1.0-plugins-good and the decoder of
// gstreamer1.0-libav at run time. A file that cannot be played reports
// through the media player's error and closes the player as "Done" would.
#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QMediaPlayer;
class QVideoWidget;

namespace platform {

class ImageButton;

class MoviePlayer : public QWidget {
public:
    // Covers over (its whole rect); black until play.
    explicit MoviePlayer(QWidget* over);
    ~MoviePlayer() override;

    // Runs once, when the player closes, with the media player's error
    // message, or an empty one when the movie ended or the user tapped "Done".
    void setFinishedHandler(std::function<void(const QString& error)> handler);
    void play(const QString& path);
    // The "Done" button: stops and closes.
    void done();

    QMediaPlayer* mediaPlayer() const { return m_player; }
    ImageButton* doneButton() const { return m_doneButton; }
    bool isClosing() const { return m_bClosing; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QMediaPlayer* m_player = nullptr;
    QVideoWidget* m_video = nullptr;
    ImageButton* m_doneButton = nullptr;
    void closePlayer(const QString& error);

    std::function<void(const QString&)> m_finished;
    bool m_bClosing = false;
};

// The path of a movie resource by file name ("help_smart.mp4"): in the
// resources' "video/" folder, else at their top level; empty when absent.
QString movieResourcePath(const QString& name);

} // namespace platform
