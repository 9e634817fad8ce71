// View transitions: the push (the new content slides in from one side while
// the old slides out, 0.4 s ease-in-ease-out), the flip (the container
// turns about its vertical axis, 1.0 s) and the page curl (the old content
// is lifted off from its bottom right corner along a diagonal fold,
// uncovering the new; curling down lays the new content back over the old
// the same way in reverse). The change itself happens at once,
// so that the new views are in place for logic immediately; the animation
// is drawn from snapshots on an overlay that takes no input and goes away
// at the end.
#pragma once

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QPainter;

namespace platform {

class ViewTransition : public QWidget {
public:
    enum class Kind { Push, Flip, CurlUp, CurlDown };
    // Push and flip only; a curl always starts at the bottom right corner.
    enum class Direction { FromLeft, FromRight };

    // Snapshots container, runs change (which swaps its children), snapshots
    // it again and animates from the one to the other over the container.
    // completion runs on the main thread when the animation has ended (not
    // when the container is destroyed first). The transition deletes itself.
    static ViewTransition* run(QWidget* container, Kind kind, Direction direction, double seconds,
                               const std::function<void()>& change, std::function<void()> completion);
    ~ViewTransition() override;

    Kind kind() const { return m_kind; }
    Direction direction() const { return m_direction; }
    double duration() const { return m_seconds; }
    // 0 at the start, 1 at the end, eased.
    double progress() const;
    bool isRunning() const { return !m_ended; }
    // Jumps to the end: completion runs now and the transition goes away.
    void finish();
    // Holds the animation at this fraction of its duration (0 to 1), for a
    // picture of the transition midway; finish() ends it.
    void seek(double fraction);

    // The ease-in-ease-out timing curve of the push.
    static QEasingCurve easeInEaseOut();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // under: the content uncovered; page: the sheet being lifted, curled by
    // the fraction (0 flat, 1 gone).
    void paintCurl(QPainter& painter, const QPixmap& under, const QPixmap& page, double fraction) const;
    ViewTransition(QWidget* container, Kind kind, Direction direction, double seconds);
    void end();

    Kind m_kind;
    Direction m_direction;
    double m_seconds;
    QPixmap m_before;
    QPixmap m_after;
    QVariantAnimation m_animation;
    std::function<void()> m_completion;
    bool m_ended = false;
};

} // namespace platform
