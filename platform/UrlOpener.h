// Opening an address in the desktop's browser (openURL:). Tests replace the
// opener so that nothing is launched.
#pragma once

#include <QUrl>

#include <functional>

namespace platform {

// Hands url to the desktop (QDesktopServices) or to the override; false
// when nothing took it.
bool openURL(const QUrl& url);
// Replaces the desktop for openURL (an empty function: the desktop again).
void setUrlOpenerOverride(std::function<bool(const QUrl&)> opener);

} // namespace platform
