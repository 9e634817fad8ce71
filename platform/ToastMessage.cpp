/*
 * Shows short-lived text notices over a widget. showToast creates a Toast child that sizes itself
 * to its wrapped text and centres horizontally at two thirds of the parent's height. The toast
 * fades in, waits durationMs, fades out and deletes itself. A static list holds each toast from
 * construction until its fade-out ends or it is destroyed, and visibleToastTexts reads the texts
 * from that list.
 */
#include "platform/ToastMessage.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace platform {

namespace {

constexpr int kFadeMs = 200;
constexpr int kPadding = 12;

// A dark rounded box with white text, in the lower third of the view; it
// lets touches through, fades in, stays, fades out and deletes itself.
class Toast : public QWidget {
public:
    Toast(QWidget* over, const QString& text, int durationMs) : QWidget(over), m_text(text)
    {
        // Mouse events pass through to the widgets underneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = font();
        f.setPixelSize(15);
        f.setBold(true);
        setFont(f);
        // Leaves 20 points on each side of the parent, but never less than 40 points wide: a
        // 320-wide parent gives 280, or 256 for the text.
        const int maxWidth = std::max(40, over->width() - 40);
        // The large height leaves wrapping limited by width alone.
        const QRect needed = QFontMetrics(f).boundingRect(QRect(0, 0, maxWidth - 2 * kPadding, 10000),
                                                          Qt::TextWordWrap | Qt::AlignCenter, m_text);
        const QSize size(needed.width() + 2 * kPadding, needed.height() + 2 * kPadding);
        // Over a 320x480 parent, a 200x44 toast lands at x 60 and y 320 - 22 = 298.
        setGeometry((over->width() - size.width()) / 2, over->height() * 2 / 3 - size.height() / 2, size.width(),
                    size.height());

        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.0);
        setGraphicsEffect(effect);
        auto* fade = new QPropertyAnimation(effect, "opacity", this);
        fade->setDuration(kFadeMs);
        fade->setStartValue(0.0);
        fade->setEndValue(1.0);
        fade->start();

        liveToasts().append(this);
        // The fade out starts when the time is up; the toast counts as shown
        // until it has gone.
        QTimer::singleShot(std::max(0, durationMs), this, [this, effect] {
            auto* out = new QPropertyAnimation(effect, "opacity", this);
            out->setDuration(kFadeMs);
            // Starting from the current opacity keeps a duration shorter than the fade-in from
            // jumping to full opacity.
            out->setStartValue(effect->opacity());
            out->setEndValue(0.0);
            connect(out, &QPropertyAnimation::finished, this, [this] {
                // Leaves the list at once, so visibleToastTexts stops reporting the toast before
                // the deferred delete.
                liveToasts().removeAll(this);
                hide();
                deleteLater();
            });
            out->start();
        });
        show();
        raise();
    }

    // Also covers toasts destroyed along with their parent before the fade-out ends.
    ~Toast() override { liveToasts().removeAll(this); }

    QString text() const { return m_text; }

    static QList<Toast*>& liveToasts()
    {
        static QList<Toast*> toasts;
        return toasts;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 190));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        painter.setPen(Qt::white);
        painter.drawText(rect().adjusted(kPadding, kPadding, -kPadding, -kPadding), Qt::TextWordWrap | Qt::AlignCenter,
                         m_text);
    }

private:
    QString m_text;
};

} // namespace

void showToast(QWidget* over, const QString& text, int durationMs)
{
    Q_ASSERT(over);
    if (!over || text.isEmpty())
        return;
    // The pointer is not kept: the toast belongs to its parent and deletes itself.
    new Toast(over, text, durationMs);
}

QStringList visibleToastTexts()
{
    QStringList texts;
    for (const Toast* toast : Toast::liveToasts())
        texts << toast->text();
    return texts;
}

} // namespace platform
