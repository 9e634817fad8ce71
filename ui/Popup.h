// The help popup: a card ("popup.png", 320 x 480 points) laid over a whole
// screen that explains it in one or more pages (scenes), each with a title,
// a picture and numbered or bulleted lines of text in which one phrase is
// shown in red. The screens build their content with the builder calls
// below, in the order the pages read; each content call adds to the page
// created last.
//
// Paging: next with the arrow (tag 108) or a tap anywhere on the card;
// previous with the arrow (tag 107) or a swipe to the right (a mouse drag
// to the right on a desktop). Pages turn with a 0.5 s page curl, up going
// forward and down going back. With one page there are neither arrows nor
// the "%d/%d" page label.
//
// Lifetime: the popup adds itself to its parent and drops in from one card
// height above (0.3 s) while the parent takes no touches. The close button
// (tag 10) runs the close handler first, then writes the do-not-show-again
// state to its preference key (true: show again next time), then slides the
// card up and deletes the popup. The caller keeps no reference.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPropertyAnimation;
namespace platform {
class ImageButton;
class Label;
class MoviePlayer;
class ViewTransition;
} // namespace platform

class Popup : public QWidget {
public:
    static constexpr int kCloseTag = 10;
    static constexpr int kVideoTag = 12;
    static constexpr int kPrevTag = 107;
    static constexpr int kNextTag = 108;
    static constexpr int kDropMs = 300;
    static constexpr double kCurlSeconds = 0.5;
    // A right swipe is a drag at least this far to the right, more across
    // than down; a tap moves less than kTapSlop.
    static constexpr int kSwipeMinDistance = 30;
    static constexpr int kTapSlop = 10;

    // initWithView:andController: — covers parentView (its frame), with one
    // empty first page. The help video is presented over parentController
    // (full screen: the window), or over parentView's window when null.
    Popup(QWidget* parentView, QWidget* parentController);
    ~Popup() override;

    // Builder.
    void newScene();
    // Bold 18, blue, at (20, 18, 250, 50).
    void setTitle(const QString& text);
    // The image resource at its natural size, centred, top at y = 62. The
    // spacing is accepted and has no effect.
    void setImage(const QString& imageName, int verticalSpacing);
    // Text filling frame (card points), wrapped, top left; the first
    // occurrence of highlightText in red. number "1", "2" or "o" puts the
    // badge "one.png", "two.png" or "bullet.png" left of the frame (right
    // edge 3 points from it, tops level); "o" also colours the whole text
    // brown. Any other number: no badge.
    void setText(const QString& text, const QString& highlightText, const QString& number, const QRect& frame);
    // The help video (a movie resource name) and its button (tag 12).
    void setVideoHelp(const QString& fileName);
    // A 30 x 30 box at frame's origin and the text in frame moved by (30, 6),
    // bound to the boolean preference key; unticked at first.
    void setDoNotShowAgain(const QString& text, const QString& prefKey, const QRect& frame);
    // Keeps the handler (run first on close; may be empty) and shows page 1.
    void showWithCloseHandler(std::function<void()> handler);

    // User actions (public for the screens' tests).
    void onNext();
    void onPrev();
    void onSwipe();
    void onCheckDoNotShowAgain();
    void onVideoHelp();
    void onClose();

    int sceneCount() const { return static_cast<int>(m_scenes.size()); }
    int currentSceneIndex() const { return m_curSceneIdx; }
    QWidget* scene(int index) const;
    platform::Label* pageLabel() const { return m_pageLabel; }
    platform::ImageButton* buttonWithTag(int tag) const;
    platform::ImageButton* doNotShowAgainButton() const { return m_checkButton; }
    // The value written to the key on close (true while the box is unticked).
    bool showPopupAgain() const { return m_bShowPopup; }
    QString videoHelpFile() const { return m_videoHelpFile; }
    QString showPopupPrefKey() const { return m_showPopupPrefKey; }
    // The page turn under way, or null.
    platform::ViewTransition* pageTransition() const;
    // The help video's player while it is shown, or null.
    platform::MoviePlayer* moviePlayer() const;
    bool isDropping() const { return m_bDropping; }
    bool isClosing() const { return m_bClosing; }

protected:
    void paintEvent(QPaintEvent* event) override;
    // touchesEnded:withEvent: — a tap is "next", a drag to the right "previous".
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void showScene(bool forward);
    void refreshControls();
    void endDrop();
    QWidget* currentBuildScene() const;

    QWidget* m_parentViewController = nullptr;
    QPointer<QWidget> m_parent;
    QString m_videoHelpFile;
    std::vector<QWidget*> m_scenes;
    int m_curSceneIdx = -1;
    platform::Label* m_pageLabel = nullptr;
    QString m_showPopupPrefKey;
    bool m_bShowPopup = false;
    std::function<void()> m_closeHandler;

    QPixmap m_card;
    platform::ImageButton* m_closeButton = nullptr;
    platform::ImageButton* m_prevButton = nullptr;
    platform::ImageButton* m_nextButton = nullptr;
    platform::ImageButton* m_videoButton = nullptr;
    platform::ImageButton* m_checkButton = nullptr;
    QPropertyAnimation* m_slide = nullptr;
    QPointer<platform::ViewTransition> m_transition;
    QPointer<platform::MoviePlayer> m_moviePlayer;
    bool m_bParentWasTransparent = false;
    bool m_bDropping = false;
    bool m_bClosing = false;
    bool m_bPressed = false;
    QPoint m_pressPos;
};
