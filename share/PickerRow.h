#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

class AsyncImageView;

namespace platform {
class Label;
}

// One row of a service picker (Flickr sets, tags and groups, Picasa albums),
// 72 points high on a clear background: an optional thumbnail at the left,
// the name, an optional detail line and, for the pickers that choose
// several, the check image at the right ("checkset.png" when selected,
// "unselected.png" otherwise). A tap calls the action.
class PickerRow : public QWidget {
public:
    static constexpr int kHeight = 72;
    static constexpr int kThumbnailSize = 72;

    // thumbnail (may be null) becomes the row's child.
    PickerRow(const QString& title, const QString& detail, AsyncImageView* thumbnail,
              std::function<void(PickerRow*)> tapped, bool showsCheck = true);

    void setChecked(bool checked);
    bool isChecked() const { return m_bChecked; }
    QString title() const;
    AsyncImageView* thumbnail() const { return m_thumbnail; }

    // What a finger lifted on the row does (for tests and keys).
    void tap();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    platform::Label* m_title = nullptr;
    platform::Label* m_detail = nullptr;
    AsyncImageView* m_thumbnail = nullptr;
    QPixmap m_checkImage;
    QPixmap m_uncheckImage;
    bool m_bShowsCheck = true;
    bool m_bChecked = false;
    bool m_bPressed = false;
    std::function<void(PickerRow*)> m_tapped;
};
