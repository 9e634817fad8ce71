// The small grey spinner shown over content that is still loading (the
// login page, for one): twelve spokes in a 20 x 20-point square, the leading
// one darkest, turning while animating. Hidden when stopped unless told
// otherwise; it never takes a touch.
#pragma once

#include <QWidget>

class QTimer;

namespace platform {

class ActivityIndicator : public QWidget {
public:
    static constexpr int kSide = 20;

    explicit ActivityIndicator(QWidget* parent = nullptr);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const;
    void setHidesWhenStopped(bool on) { m_bHidesWhenStopped = on; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer* m_timer;
    int m_step = 0;
    bool m_bHidesWhenStopped = true;
};

} // namespace platform
