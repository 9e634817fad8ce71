/*
 * Turns a Latin-1 key into the string table's localized text.
 */
#include "ui/Localized.h"

#include "platform/StringTable.h"

QString localized(const char* key)
{
    return platform::localizedString(QString::fromLatin1(key));
}
