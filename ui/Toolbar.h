// The icon toolbar: a row of image buttons identified by tags, with optional
// captions, a radio group and toggle buttons (selected background), hairline
// separators, a drop shadow and, for sub-toolbars, an arrow at the button
// that opened it. A tap sends the button to the command handler on the next
// turn of the event loop; screens dispatch on its tag.
#pragma once

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <vector>

class QLabel;
namespace platform {
class ImageButton;
class Label;
} // namespace platform

// An ordinary bar (top or bottom of a screen) or a sub-toolbar, the smaller
// rounded bar that opens over a button of an ordinary one.
enum class ToolbarKind { Bar, Sub };

// One button of a bar, as a row of the screen's table.
struct ToolbarItem {
    int tag;                            // the command the button sends
    const char* image = nullptr;        // normal image; null for none
    const char* caption = nullptr;      // string key of the caption; null for none
    const char* pressedImage = nullptr; // null: the normal name with "_down" ("fg.png", "fg_down.png")
    const char* tooltip = nullptr;      // string key of the tooltip; null: the caption's
};

// Which edge of its button a separator line is drawn at.
enum class SeparatorSide : char { Left, Right };

// The caption kept for a button, already localized; also kept on top bars,
// where it is not drawn.
struct ToolbarHelpString {
    QString string;
};

struct ToolbarSeparator {
    int32_t tag;        // the button next to which the line is drawn
    SeparatorSide side; // Left: 2 points left of its left edge; Right: at its right edge
    int32_t offset;     // horizontal shift in points
};

class Toolbar : public QWidget {
public:
    // initWithFrame: (an ordinary bar at the top)
    explicit Toolbar(const QRectF& frame, QWidget* parent = nullptr);
    // initWithFrame:type:isTop:
    Toolbar(const QRectF& frame, ToolbarKind kind, bool isTop, QWidget* parent = nullptr);
    ~Toolbar() override;

    // setCmdTarget:handler:
    void setCmdTarget(std::function<void(platform::ImageButton*)> handler);
    void setItemSize(const QSizeF& size);
    QSizeF itemSize() const;
    void setMarginX(int margin);
    int marginX() const;
    void setDestroyOnClick(bool on);
    bool destroyOnClick() const;
    void setEvenItemWidth(int n);

    // setImageButtons: one button per row, left to right; from
    // rightAlignIndex on (none when negative) the buttons are packed against
    // the right margin. Caption keys are looked up in the string table; the
    // captions are drawn under the buttons unless the bar is at the top.
    // Each button's tooltip is its tooltip key's text, else its caption.
    void setImageButtons(std::span<const ToolbarItem> items, int rightAlignIndex = -1);
    void setSeparator(std::span<const ToolbarSeparator> separators);
    // The radio group: touching one of these selects it and deselects the others.
    void setRadio(std::span<const int> tags);
    // Buttons that change between selected and not at each touch.
    void setToggleButtons(std::span<const int> tags);
    void selectByTag(int tag, bool selected);
    void setSubToolbarArrowPosition(int x);

    ToolbarKind kind() const;
    bool isTop() const;
    // The button with the tag, or null.
    platform::ImageButton* buttonWithTag(int tag) const;
    // The caption stored for the tag (also on top bars, where it is not drawn).
    QString helpString(int tag) const;
    // The caption drawn under the button with the tag; null when none is.
    QLabel* captionLabel(int tag) const;
    // The strip the buttons sit in when they do not fit; null otherwise.
    QWidget* scrollStrip() const;

    // setSelectedBtnBgColor:color: — the rounded highlight (item size, inset
    // 1, radius 5) as the button's selected-state background.
    void setSelectedBtnBgColor(int tag, const QColor& color);
    // changeBgColor:isSelected: — the normal-state background becomes the
    // selected one (or none); a sub-toolbar's caption turns white (or black).
    void changeBgColor(platform::ImageButton* button, bool selected);
    // The touch-up-inside and touch-down actions of every button.
    void onCommand(platform::ImageButton* button);
    void onButtonTouchDown(platform::ImageButton* button);

    // A button's frame in its container (the bar or the strip) as laid out,
    // before Qt rounds it to whole points; empty for an unknown tag.
    QRectF buttonFrame(int tag) const;
    // The drop shadow and the sub-toolbar's arrow. Widgets cannot draw
    // outside their parent, so these two are siblings of the bar that follow
    // its position, visibility and opacity; geometry in the bar's parent.
    QWidget* shadowView() const;
    QWidget* arrowView() const;
    // The opacity of the bar with its shadow and arrow (the sub-toolbar's fade).
    void setOpacity(qreal opacity);
    qreal opacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // layoutSubviews: the shadow and the arrow beside the bar.
    void layoutDecorations();
    void adoptDecoration(QWidget* decoration);
    platform::Label* captionOf(const platform::ImageButton* button) const;
    void placeCaption(platform::ImageButton* button);
    bool isRadioTag(int tag) const;
    bool isToggleTag(int tag) const;

    ToolbarKind m_kind = ToolbarKind::Bar;
    bool m_bTop = true;
    std::vector<ToolbarSeparator> m_seps;
    std::function<void(platform::ImageButton*)> m_cmdHandler;
    int m_xMargin = 0;
    QSizeF m_itemSize;
    QPointer<QWidget> m_shadow;
    QPointer<QWidget> m_arrow;
    QPoint m_arrowOffset;                           // relative to the bar's origin
    std::map<int, ToolbarHelpString> m_helpStrings; // captions by tag
    std::vector<int> m_radioTags;
    std::vector<int> m_toggleButtonTags;
    bool m_destroyOnClick = false;
    std::map<int, QRectF> m_buttonFrames;
    std::map<const platform::ImageButton*, QPointer<platform::Label>> m_captions;
    QWidget* m_scrollStrip = nullptr;
    qreal m_opacity = 1.0;
};
