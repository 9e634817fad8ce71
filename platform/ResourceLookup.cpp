/*
 * Finds the resources folder once, caches it behind a mutex and resolves names against it. Image
 * lookups try the "@2x" and plain names in an order set by a process-wide flag, and pixmapResource
 * gives a found "@2x" file a device pixel ratio of 2. A setResourceFolder call before the first
 * lookup keeps the search from running, and an empty path makes the next lookup search again.
 */
#include "platform/ResourceLookup.h"

#include <QPixmap>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace platform {

namespace {
// Guards only g_folder; the high-resolution flag is atomic and takes no lock.
std::mutex g_mutex;
QString g_folder;
std::atomic<bool> g_highResolution{false};

QString findResourceFolder()
{
    const QByteArray fromEnv = qgetenv("NIMBALIGHT_RESOURCES");
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    // With no application object the program's folder cannot be asked, so only the compiled-in
    // folder is tried.
    const QString programFolder = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    const QString builtIn = QStringLiteral(NIMBALIGHT_RESOURCE_DIR);
    const QString found =
        chooseResourceFolder(programFolder, builtIn, [](const QString& path) { return QFileInfo(path).isDir(); });
    // Neither exists: the build tree's path still names the resources in the
    // lookups' failures.
    return found.isEmpty() ? builtIn : found;
}
} // namespace

QString chooseResourceFolder(const QString& programFolder, const QString& builtIn,
                             const std::function<bool(const QString&)>& isFolder)
{
    if (!programFolder.isEmpty()) {
        // cleanPath folds the "..", so a program in /opt/x/bin gets a path directly under
        // /opt/x/share.
        const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/nimbalight"));
        if (isFolder(installed))
            return installed;
    }
    if (!builtIn.isEmpty() && isFolder(builtIn))
        return builtIn;
    return QString();
}

QString resourceFolder()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    // Empty means not searched yet; since the search runs under the lock, callers racing on first
    // use search only once.
    if (g_folder.isEmpty())
        g_folder = findResourceFolder();
    return g_folder;
}

void setResourceFolder(const QString& path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_folder = path;
}

QString resourcePath(const QString& name)
{
    const QString path = resourceFolder() + QLatin1Char('/') + name;
    // Only a regular file counts; a folder of that name gives an empty path.
    return QFileInfo(path).isFile() ? path : QString();
}

bool highResolutionScreen()
{
    return g_highResolution.load();
}

void setHighResolutionScreen(bool on)
{
    g_highResolution.store(on);
}

QString imageResourcePath(const QString& name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString doubled =
        dot < 0 ? name + QStringLiteral("@2x") : name.left(dot) + QStringLiteral("@2x") + name.mid(dot);
    const QString first = highResolutionScreen() ? doubled : name;
    const QString second = highResolutionScreen() ? name : doubled;
    // Images live in the resources' "images" folder; a name found at the
    // top level is taken as well.
    for (const QString& candidate : {first, second}) {
        // Each candidate is tried in images/ and then at the top level before the next candidate,
        // so the preferred variant at the top level beats the other variant in images/.
        QString path = resourcePath(QStringLiteral("images/") + candidate);
        if (path.isEmpty())
            path = resourcePath(candidate);
        if (!path.isEmpty())
            return path;
    }
    return QString();
}

QPixmap pixmapResource(const QString& name)
{
    const QString path = imageResourcePath(name);
    if (path.isEmpty())
        return QPixmap();
    QPixmap pixmap(path);
    // Ratio 2 makes a 640 x 960 pixel file lay out as 320 x 480, the plain image's size.
    if (!pixmap.isNull() && path.contains(QStringLiteral("@2x.")))
        pixmap.setDevicePixelRatio(2.0);
    return pixmap;
}

} // namespace platform
