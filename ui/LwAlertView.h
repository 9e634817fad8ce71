// The alert that reports the chosen button to a completion handler instead
// of a delegate: it is its own delegate, calls the handler exactly once with
// the chosen button's index (the cancel button is 0, the others follow) and
// then releases it.
#pragma once

#include "platform/AlertView.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

class LwAlertView : public platform::AlertView {
public:
    using Completion = std::function<void(int buttonIndex)>;

    using platform::AlertView::AlertView;

    // showWithCompletion: — keeps a copy of the handler (may be empty) and
    // shows the alert over over's window (the active window when null).
    void showWithCompletion(Completion completion, QWidget* over = nullptr);

    // Builds the alert and shows it as above; it owns itself while shown.
    static LwAlertView* showWithCompletion(const QString& title, const QString& message,
                                           const QString& cancelButtonTitle, const QStringList& otherButtonTitles,
                                           QWidget* over, Completion completion);

    // alertView:willDismissWithButtonIndex: — calls the handler, when there
    // is one, then releases it.
    void alertViewWillDismiss(int buttonIndex);

    bool hasCompletion() const;

private:
    Completion completionBlock;
};
