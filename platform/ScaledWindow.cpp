#include "platform/ScaledWindow.h"

#include <QBackingStore>
#include <QCoreApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

// Qt 6.4 has no public way to change a window's pixel ratio while it runs;
// its per-screen scale factor (what QT_SCREEN_SCALE_FACTORS sets at start)
// does it, from the private API. This file is the only user, and it ties the
// program to the exact Qt version (the package depends on qt6-base-abi).
#include <QtGui/private/qhighdpiscaling_p.h>

namespace platform {

namespace {

constexpr char kBaseFactorProperty[] = "nimbalightBaseScaleFactor";

// QT_SCALE_FACTOR, read as the toolkit reads it.
double globalFactor()
{
    bool ok = false;
    const double factor = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && factor > 0 ? factor : 1.0;
}

// The toolkit's factor for screen before any scale of ours: QT_SCALE_FACTOR
// times the factor the platform derives from the screen's density. A factor
// set per screen replaces the latter, so it is kept from before the first.
double baseFactor(QScreen* screen)
{
    const QVariant kept = screen->property(kBaseFactorProperty);
    if (kept.isValid())
        return kept.toDouble();
    const double factor = QHighDpiScaling::factor(screen);
    screen->setProperty(kBaseFactorProperty, factor);
    return factor;
}

// The screen's ratio of device pixels to its pixels, as at scale 1.
double unitPixelRatio(QScreen* screen)
{
    return screen->devicePixelRatio() * baseFactor(screen) / QHighDpiScaling::factor(screen);
}

} // namespace

ScaledWindow::ScaledWindow()
{
    // No maximise button: a maximised window could not keep the proportions.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    resize(kAppScreenSize);
}

void ScaledWindow::setScale(double scale)
{
    Q_ASSERT(scale > 0);
    m_scale = scale;
    QScreen* screen = this->screen();
    if (!screen)
        return;
    QHighDpiScaling::setScreenFactor(screen, scale * baseFactor(screen) / globalFactor());
    refreshAfterScaleChange();
}

void ScaledWindow::setScaleChangedHandler(std::function<void(double scale)> handler)
{
    m_scaleChanged = std::move(handler);
}

QSize ScaledWindow::workArea() const
{
    QScreen* screen = this->screen();
    if (!screen)
        return windowSizeAtScale(m_scale);
    const double toUnits = QHighDpiScaling::factor(screen) / baseFactor(screen);
    return (QSizeF(screen->availableGeometry().size()) * toUnits).toSize();
}

void ScaledWindow::refreshAfterScaleChange()
{
    if (!windowHandle())
        return; // not made yet: it opens at the new scale
    m_bApplying = true;
    // The same size in points, now in more or fewer pixels: the widget's size
    // after a drag, the native window's when the scale was set.
    resize(kAppScreenSize);
    windowHandle()->resize(kAppScreenSize);
    // The backing store keeps its pixels while its size in points stays the
    // same, and the next paint would only flush the old picture. Given
    // another size (a pixel: an invalid size would ask the X server for
    // gigabytes), the next paint makes it anew at the new ratio and repaints
    // every view into it.
    if (QBackingStore* store = backingStore())
        store->resize(QSize(1, 1));
    // What a move to a screen of another density sends: widgets drop what
    // they drew at the old ratio, window containers (the video) place their
    // native windows anew, web views tell their pages the new ratio on a
    // resize.
    const QList<QWidget*> views = findChildren<QWidget*>();
    for (QWidget* view : views) {
        if (view->window() != this)
            continue;
        QEvent screenChange(QEvent::ScreenChangeInternal);
        QCoreApplication::sendEvent(view, &screenChange);
        QResizeEvent resize(view->size(), view->size());
        QCoreApplication::sendEvent(view, &resize);
    }
    update();
    m_bApplying = false;
}

void ScaledWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_bApplying || event->size() == kAppScreenSize || !windowHandle() ||
        (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    // The user dragged the frame: the new size in points times the scale
    // is the size in the screen's pixels.
    const QSize dragged(qRound(event->size().width() * m_scale), qRound(event->size().height() * m_scale));
    const double next = draggedWindowScale(windowSizeAtScale(m_scale), dragged, workArea(), unitPixelRatio(screen()));
    setScale(next);
    if (m_scaleChanged)
        m_scaleChanged(next);
}

void ScaledWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_bScreenWatched && windowHandle()) {
        m_bScreenWatched = true;
        // Moved to another screen: the scale goes with it.
        connect(windowHandle(), &QWindow::screenChanged, this, [this] { setScale(m_scale); });
    }
}

} // namespace platform
