/*
 * Builds the application's window with a black background, puts the root MainView in it at the
 * app's screen size with the home screen selected, and keeps at most one modal screen above that
 * view. The modal screen is held through a QPointer, so m_modal reads null once the screen is
 * deleted by any path. Quitting, presenting and destruction all consult it first.
 */
#include "app/MainViewController.h"

#include "app/MainView.h"
#include "platform/ScaledWindow.h"
#include "platform/Screen.h"
#include "ui/ConfirmWorkLoss.h"

#include <QCoreApplication>
#include <QKeySequence>
#include <QPalette>
#include <QPropertyAnimation>
#include <QShortcut>

namespace {
constexpr int kModalSlideMs = 300;
} // namespace

MainViewController::MainViewController() : m_window(std::make_unique<platform::ScaledWindow>())
{
    m_window->setWindowTitle(QStringLiteral("Nimbalight"));
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, Qt::black);
    m_window->setPalette(palette);
    m_window->setAutoFillBackground(true);

    m_view = new MainView(QRect(QPoint(0, 0), platform::kAppScreenSize), this, m_window.get());
    m_view->show();
    m_view->selectWorkView(ViewId::Home, false);

    // Ctrl+Q quits; from a screen with work on it, only after asking.
    auto* quit = new QShortcut(QKeySequence(QStringLiteral("Ctrl+Q")), m_window.get());
    quit->setContext(Qt::WindowShortcut);
    // The lambda's context object is the window, so the connection ends when the window is
    // destroyed inside the destructor.
    QObject::connect(quit, &QShortcut::activated, m_window.get(), [this] { quitAsked(); });
}

void MainViewController::quitAsked()
{
    if (m_modal)
        return; // the picker, camera or settings answer for themselves
    QWidget* screen = m_view->currentWorkView();
    // With no current work view, or on the home screen, there is nothing to lose, so the app quits
    // at once.
    if (!screen || m_view->currentViewId() == ViewId::Home) {
        QCoreApplication::quit();
        return;
    }
    // The callback ignores its int argument and quits; whether it runs at all is up to
    // confirmWorkWillBeLost.
    confirmWorkWillBeLost(screen, "QUIT_TITLE", 0, [](int) { QCoreApplication::quit(); });
}

MainViewController::~MainViewController()
{
    // The modal screen and the root view go with the window; the modal one
    // first, as it may refer to the screen under it.
    delete m_modal.data();
    m_window.reset();
}

QWidget* MainViewController::window() const
{
    return m_window.get();
}

platform::ScaledWindow* MainViewController::scaledWindow() const
{
    return m_window.get();
}

MainView* MainViewController::view() const
{
    return m_view;
}

void MainViewController::presentModalViewController(QWidget* screen, bool animated)
{
    Q_ASSERT(screen);
    // Presenting the screen already shown only lays it out again. A different one is dropped at
    // once, without animation, before the new one takes its place.
    if (m_modal && m_modal != screen)
        dismissModalViewControllerAnimated(false);
    m_modal = screen;
    screen->setParent(m_window.get());
    screen->setAutoFillBackground(true);
    const QRect frame(QPoint(0, 0), platform::kAppScreenSize);
    screen->setGeometry(frame);
    screen->raise();
    screen->show();
    if (animated) {
        // The animation is a child of the screen, so it goes with the screen even when the screen
        // is deleted mid-slide. DeleteWhenStopped frees it when it ends.
        auto* slide = new QPropertyAnimation(screen, "pos", screen);
        slide->setDuration(kModalSlideMs);
        slide->setStartValue(QPoint(0, frame.height()));
        slide->setEndValue(QPoint(0, 0));
        slide->setEasingCurve(QEasingCurve::OutCubic);
        slide->start(QAbstractAnimation::DeleteWhenStopped);
    }
}

void MainViewController::dismissModalViewControllerAnimated(bool animated)
{
    QWidget* screen = m_modal;
    // m_modal is cleared first, so modalViewController reads null at once and a second dismiss
    // during the slide returns at the next line.
    m_modal = nullptr;
    if (!screen)
        return;
    if (!animated || !screen->isVisible()) {
        screen->hide();
        screen->deleteLater();
        return;
    }
    auto* slide = new QPropertyAnimation(screen, "pos", screen);
    slide->setDuration(kModalSlideMs);
    slide->setStartValue(screen->pos());
    slide->setEndValue(QPoint(0, platform::kAppScreenSize.height()));
    slide->setEasingCurve(QEasingCurve::InCubic);
    QObject::connect(slide, &QAbstractAnimation::finished, screen, [screen] {
        screen->hide();
        screen->deleteLater();
    });
    // It takes no more touches while it leaves.
    screen->setAttribute(Qt::WA_TransparentForMouseEvents);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

QWidget* MainViewController::modalViewController() const
{
    return m_modal;
}
