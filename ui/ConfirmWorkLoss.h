// The question a screen asks before it throws the user's work away: the
// title (a string key) over "WORK_WILL_BE_LOST", with "NO" (the cancel
// button) and "YES". The alert carries tag, so that one handler can serve
// several questions.
#pragma once

#include <functional>

class QWidget;

// onYes runs with the tag when the user answers "YES" while screen still
// exists (the alert may outlive it); "NO" does nothing.
void confirmWorkWillBeLost(QWidget* screen, const char* titleKey, int tag, std::function<void(int tag)> onYes);
