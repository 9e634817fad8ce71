// The on/off switch: a 79 x 27-point pill whose knob sits right when on.
// A tap toggles it and calls the value-changed handler; a disabled switch
// is drawn faded and ignores taps. Setting the state from code never calls
// the handler.
#pragma once

#include <QWidget>

#include <functional>

namespace platform {

class Switch : public QWidget {
public:
    static constexpr QSize kSize{79, 27};

    // The switch at origin, in its fixed size.
    Switch(const QPoint& origin, QWidget* parent = nullptr);

    void setOn(bool on);
    bool isOn() const { return m_bOn; }
    void setValueChangedHandler(std::function<void(bool on)> handler);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool m_bOn = false;
    bool m_bPressed = false;
    std::function<void(bool)> m_valueChanged;
};

} // namespace platform
