/*
 * Runs work on the thread of the QCoreApplication object by queuing it through that object's event
 * loop. An optional context object cancels the queued work if it is destroyed first.
 * performAfterDelay goes to that thread first and arms a single-shot timer there.
 */
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cmath>

namespace platform {

namespace {
QObject* mainObject()
{
    return QCoreApplication::instance();
}
} // namespace

bool isMainThread()
{
    QObject* app = mainObject();
    return app && QThread::currentThread() == app->thread();
}

void performOnMainThread(std::function<void()> work, bool waitUntilDone, QObject* context)
{
    QObject* app = mainObject();
    Q_ASSERT(app);
    if (!app || !work)
        return;
    // Blocking from the main thread on its own event loop would deadlock, so the work runs at once
    // there; the context is not checked on this path.
    if (waitUntilDone && isMainThread()) {
        work();
        return;
    }
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    // guarded tells "no context given" from "context destroyed", since guard is null in both
    // cases.
    auto run = [guard, guarded, work = std::move(work)] {
        if (!guarded || guard)
            work();
    };
    QMetaObject::invokeMethod(app, std::move(run), waitUntilDone ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void performAfterDelay(double seconds, std::function<void()> work, QObject* context)
{
    // 0.25 s rounds to 250 ms; zero, negative and NaN delays become 0.
    const int ms = seconds > 0 ? int(std::lround(seconds * 1000.0)) : 0;
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    // The timer is made on the main thread, where an event loop runs.
    performOnMainThread([ms, guard, guarded, work = std::move(work)]() mutable {
        if (guarded && !guard)
            return;
        // With guard as the timer's context, the timer is dropped if that object is destroyed
        // during the delay.
        QTimer::singleShot(ms, guarded ? guard.data() : mainObject(), std::move(work));
    });
}

} // namespace platform
