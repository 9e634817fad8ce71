/*
 * Builds an alert whose cancel button is "NO" and whose single other button is "YES". Its handler
 * holds the screen only through a QPointer. onYes runs with the alert's tag only when the clicked
 * index is the first non-cancel button and that screen still exists.
 */
#include "ui/ConfirmWorkLoss.h"

#include "platform/AlertView.h"
#include "ui/Localized.h"

#include <QPointer>
#include <QWidget>

void confirmWorkWillBeLost(QWidget* screen, const char* titleKey, int tag, std::function<void(int tag)> onYes)
{
    auto* alert = new platform::AlertView(localized(titleKey), localized("WORK_WILL_BE_LOST"), localized("NO"),
                                          {localized("YES")});
    alert->setTag(tag);
    alert->setClickedButtonHandler(
        [guard = QPointer<QWidget>(screen), onYes = std::move(onYes)](platform::AlertView* view, int index) {
            // Any other index, including cancel, and a screen already destroyed both fall through
            // silently.
            if (guard && onYes && index == view->firstOtherButtonIndex())
                onYes(view->tag());
        });
    alert->show(screen);
}
