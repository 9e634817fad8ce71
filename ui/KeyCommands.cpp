#include "ui/KeyCommands.h"

#include "platform/AlertView.h"
#include "platform/ImageButton.h"
#include "platform/ZoomingScrollView.h"
#include "ui/MessageBox.h"
#include "ui/Toolbar.h"

#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

// An alert or a message box takes the keys while it is up: a depth key
// pressed under "WORK_WILL_BE_LOST" must not change the tool behind it.
bool modalCardShown(const QWidget* screen)
{
    if (!platform::AlertView::visibleAlerts().isEmpty())
        return true;
    const QWidget* window = screen->window();
    // MessageBox has no meta-object of its own: findChildren<MessageBox*>
    // would return every widget.
    for (const QWidget* child : window->findChildren<QWidget*>())
        if (child->isVisible() && dynamic_cast<const MessageBox*>(child))
            return true;
    return false;
}

KeyCommandObserver& observer()
{
    static KeyCommandObserver instance;
    return instance;
}

} // namespace

void setKeyCommandObserver(KeyCommandObserver o)
{
    observer() = std::move(o);
}

void installKeyCommands(QWidget* screen, std::span<const KeyCommand> table, std::function<void(int tag)> onCommand,
                        std::initializer_list<Toolbar*> bars)
{
    Q_ASSERT(screen);
    std::vector<QPointer<Toolbar>> barList;
    for (Toolbar* bar : bars)
        barList.emplace_back(bar);
    for (const KeyCommand& row : table) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(row.keys)), screen);
        // The window's context, as the screens take no keyboard focus; the
        // shortcut is live only while its screen is visible.
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(true);
        QPointer<QWidget> guard(screen);
        QObject::connect(shortcut, &QShortcut::activated, screen, [guard, onCommand, barList, tag = row.tag] {
            if (!guard || modalCardShown(guard))
                return;
            if (observer() && observer()(guard, tag))
                return;
            // A key with a button is a tap on it, so that the bar's radio
            // group and toggles follow too.
            for (const QPointer<Toolbar>& bar : barList) {
                platform::ImageButton* button = bar ? bar->buttonWithTag(tag) : nullptr;
                if (button && button->isVisibleTo(guard) && button->isEnabled()) {
                    bar->onButtonTouchDown(button);
                    bar->onCommand(button);
                    return;
                }
            }
            onCommand(tag);
        });
    }
    for (Toolbar* bar : bars) {
        if (!bar)
            continue;
        for (const KeyCommand& row : table) {
            platform::ImageButton* button = bar->buttonWithTag(row.tag);
            if (!button || button->property("nimbalightKeyHint").toBool())
                continue;
            const QString keys = keyCommandText(table, row.tag);
            const QString tip = button->toolTip();
            button->setToolTip(tip.isEmpty() ? keys : QStringLiteral("%1 (%2)").arg(tip, keys));
            button->setProperty("nimbalightKeyHint", true);
        }
    }
}

void installZoomKeys(QWidget* screen, platform::ZoomingScrollView* view)
{
    Q_ASSERT(screen && view);
    constexpr double kStep = 1.5;
    const std::pair<const char*, double> keys[] = {{"+", kStep}, {"=", kStep}, {"-", 1.0 / kStep}};
    for (const auto& [key, factor] : keys) {
        auto* shortcut = new QShortcut(QKeySequence(QString::fromLatin1(key)), screen);
        shortcut->setContext(Qt::WindowShortcut);
        QPointer<QWidget> guard(screen);
        QPointer<platform::ZoomingScrollView> target(view);
        QObject::connect(shortcut, &QShortcut::activated, screen, [guard, target, f = factor] {
            if (!guard || !target || modalCardShown(guard))
                return;
            const double scale =
                std::clamp(target->zoomScale() * f, target->minimumZoomScale(), target->maximumZoomScale());
            target->setZoomScale(scale, false);
        });
    }
}

QString keyCommandText(std::span<const KeyCommand> table, int tag)
{
    QStringList keys;
    for (const KeyCommand& row : table)
        if (row.tag == tag)
            keys << QKeySequence(QString::fromLatin1(row.keys)).toString(QKeySequence::NativeText);
    return keys.join(QStringLiteral(", "));
}
