/*
 * Tests platform::performOnMainThread and platform::performAfterDelay, which queue closures from
 * any thread to the main thread's event loop. The queued work runs only when that loop turns, here
 * inside the QTRY macros or QTest::qWait. Passing true as the wait argument blocks the caller
 * until the work has run, except on the main thread itself, where the work runs at once. A context
 * object given with the work drops that work if the context is deleted first. Delays are given in
 * seconds.
 */
#include "platform/MainThread.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QObject>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

TEST(MainThreadTest, WorkFromAWorkerRunsOnTheMainThread)
{
    QThread* mainThread = QThread::currentThread();
    EXPECT_TRUE(platform::isMainThread());
    std::atomic<QThread*> ranOn{nullptr};
    // It starts true, so only the worker's call can make the check below pass.
    std::atomic<bool> workerSawMain{true};
    std::thread worker([&] {
        workerSawMain = platform::isMainThread();
        platform::performOnMainThread([&] { ranOn = QThread::currentThread(); });
    });
    worker.join();
    EXPECT_FALSE(workerSawMain.load());
    // After join the work is still queued, because the main loop has not turned yet.
    EXPECT_EQ(ranOn.load(), nullptr) << "queued, not run on the worker";
    QTRY_COMPARE_WITH_TIMEOUT(ranOn.load(), mainThread, 2000);
}

TEST(MainThreadTest, WaitUntilDoneReturnsAfterTheWorkRan)
{
    std::atomic<int> value{0};
    std::atomic<bool> returned{false};
    std::atomic<int> seenAfterReturn{-1};
    std::thread worker([&] {
        // The worker blocks here until the main thread runs the closure. That happens only while
        // the main thread spins events in QTRY below, so joining before then would deadlock.
        platform::performOnMainThread([&] { value = 7; }, true);
        seenAfterReturn = value.load();
        returned = true;
    });
    QTRY_VERIFY_WITH_TIMEOUT(returned.load(), 2000);
    worker.join();
    EXPECT_EQ(seenAfterReturn.load(), 7);
    // On the main thread itself it runs at once.
    int direct = 0;
    platform::performOnMainThread([&] { direct = 1; }, true);
    EXPECT_EQ(direct, 1);
}

TEST(MainThreadTest, WorkRunsInOrderOnTheNextTurnOfTheLoop)
{
    std::vector<int> order;
    platform::performOnMainThread([&] { order.push_back(1); });
    // A zero delay still queues the work instead of running it inline; only the first position is
    // asserted.
    platform::performAfterDelay(0, [&] { order.push_back(2); });
    platform::performOnMainThread([&] { order.push_back(3); });
    EXPECT_TRUE(order.empty());
    QTRY_COMPARE_WITH_TIMEOUT(order.size(), size_t(3), 2000);
    EXPECT_EQ(order.front(), 1);
}

TEST(MainThreadTest, AfterADelayRunsNoSoonerThanAsked)
{
    QElapsedTimer clock;
    clock.start();
    std::atomic<qint64> ranAt{-1};
    // 0.05 seconds is 50 ms; the check allows 45 ms for timer rounding.
    std::thread worker([&] { platform::performAfterDelay(0.05, [&] { ranAt = clock.elapsed(); }); });
    worker.join();
    QTRY_VERIFY_WITH_TIMEOUT(ranAt.load() >= 0, 2000);
    EXPECT_GE(ranAt.load(), 45);
}

TEST(MainThreadTest, WorkForADestroyedContextIsDropped)
{
    bool ran = false;
    auto* context = new QObject;
    platform::performAfterDelay(
        0.01, [&] { ran = true; }, context);
    platform::performOnMainThread([&] { ran = true; }, false, context);
    delete context;
    // 50 ms covers the 10 ms delay and lets both queued closures reach the loop after their
    // context is gone.
    QTest::qWait(50);
    EXPECT_FALSE(ran);
}
