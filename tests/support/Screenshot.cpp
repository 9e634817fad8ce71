#include "tests/support/Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QBackingStore>
#include <QWidget>

namespace testsupport {

namespace {
QString screenshotPath(const QString& name)
{
    const QString folder = qEnvironmentVariable("NIMBALIGHT_SCREENSHOTS");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}
} // namespace

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const QString path = screenshotPath(name);
    widget->grab().save(path);
    return path;
}

QImage saveWindowScreenshot(QWidget* window, const QString& name)
{
    QCoreApplication::processEvents(); // the window's pending paint
    // The window's backing store, in its own pixels (the offscreen screen's
    // grabWindow answers in points).
    QImage shown;
    QBackingStore* store = window->backingStore();
    if (store && store->paintDevice()->devType() == QInternal::Image)
        shown = static_cast<const QImage*>(store->paintDevice())->copy();
    shown.save(screenshotPath(name));
    return shown;
}

} // namespace testsupport
