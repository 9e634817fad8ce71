#include "ui/LwAlertView.h"

#include <utility>

void LwAlertView::showWithCompletion(Completion completion, QWidget* over)
{
    setWillDismissHandler([this](platform::AlertView*, int index) { alertViewWillDismiss(index); });
    completionBlock = std::move(completion);
    show(over);
}

LwAlertView* LwAlertView::showWithCompletion(const QString& title, const QString& message,
                                             const QString& cancelButtonTitle, const QStringList& otherButtonTitles,
                                             QWidget* over, Completion completion)
{
    auto* alert = new LwAlertView(title, message, cancelButtonTitle, otherButtonTitles);
    alert->showWithCompletion(std::move(completion), over);
    return alert;
}

void LwAlertView::alertViewWillDismiss(int buttonIndex)
{
    // Taken out first: the handler may dismiss again or delete this alert,
    // and it is released when this call ends, after it has run.
    Completion handler = std::move(completionBlock);
    completionBlock = nullptr;
    if (handler)
        handler(buttonIndex);
}

bool LwAlertView::hasCompletion() const
{
    return static_cast<bool>(completionBlock);
}
