// The button of a navigation bar or toolbar: a title in a small rounded,
// bordered frame. Done is the tinted button that ends a screen; Back points
// left, to the screen below on a navigation stack. A tap (press and release
// inside) calls the action.
#pragma once

#include <QAbstractButton>

#include <functional>

namespace platform {

class BarButton : public QAbstractButton {
public:
    enum class Style { Bordered, Done, Back };

    // The button sized to its title (at least 50 points wide, 30 high).
    BarButton(const QString& title, Style style, QWidget* parent = nullptr);

    Style style() const { return m_style; }
    void setAction(std::function<void()> action);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Style m_style;
    std::function<void()> m_action;
};

} // namespace platform
