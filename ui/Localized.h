// The screens' text: a string key of the string table in the user's
// language. A key the table lacks comes back as itself, so a missing entry
// shows as its key rather than as nothing.
#pragma once

#include <QString>

QString localized(const char* key);
