/*
 * Opens URLs through QDesktopServices unless an override function is set, and logs every failure.
 * The override lives in a function-local static, so it exists before its first use.
 */
#include "platform/UrlOpener.h"

#include "platform/SystemLog.h"

#include <QDesktopServices>

namespace platform {

namespace {

std::function<bool(const QUrl&)>& urlOpenerOverride()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

} // namespace

bool openURL(const QUrl& url)
{
    const bool opened = urlOpenerOverride() ? urlOpenerOverride()(url) : QDesktopServices::openUrl(url);
    if (!opened)
        systemLog("Could not open %s\n", qPrintable(url.toString()));
    return opened;
}

void setUrlOpenerOverride(std::function<bool(const QUrl&)> opener)
{
    urlOpenerOverride() = std::move(opener);
}

} // namespace platform
