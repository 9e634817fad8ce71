/*
 * Tests AsyncTask and TaskHandle against a shown 320 × 480 view. AsyncTask::create binds a task
 * and its progress display to the view. execute then runs the preparation step at once on the
 * calling thread, the main step on another thread, and the completion back on the main thread;
 * runningTaskCount drops to zero when a task ends. The task keeps itself alive while running,
 * hands its params from step to step, and drops its completion when the view goes.
 * TaskHandle::start passes the main step's move-only result to the completion and turns any throw
 * into an error alert. Destroying a TaskHandle waits for the main step to finish.
 */
#include "app/AsyncTask.h"

#include "platform/AlertView.h"
#include "platform/ProgressHud.h"
#include "platform/StringTable.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <QPointer>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <atomic>
#include <functional>
#include <new>
#include <utility>
#include <vector>

namespace {
// This is the upper bound for each QTRY_* wait; those macros keep processing events while polling,
// which is what lets the main-thread completion and display updates run during the test.
constexpr int kTimeoutMs = 5000;
}

// Each test gets a fresh shown view, so the display's parent and geometry can be compared against
// it, and tests that destroy it do not affect the others.
class AsyncTaskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_view = std::make_unique<QWidget>();
        m_view->resize(320, 480);
        m_view->show();
    }
    std::unique_ptr<QWidget> m_view;
};

TEST_F(AsyncTaskTest, RunsItsStepsInOrderOnTheirThreadsAndTheCompletionSeesTheMainStep)
{
    std::vector<std::string> order;
    QThread* mainThread = QThread::currentThread();
    QThread* preThread = nullptr;
    QThread* workerThread = nullptr;
    QThread* postThread = nullptr;
    // The vector is neither atomic nor locked, so postSawAll also checks that the worker's writes
    // are visible to the completion by the time it runs.
    std::vector<int> written; // plain data, written by the worker only
    bool postSawAll = false;
    auto task = AsyncTask::create(m_view.get());
    task->execute(
        [&](AsyncTask*) {
            preThread = QThread::currentThread();
            order.push_back("pre");
        },
        [&](AsyncTask*) {
            workerThread = QThread::currentThread();
            for (int i = 0; i < 1000; ++i)
                written.push_back(i);
        },
        [&](AsyncTask*) {
            postThread = QThread::currentThread();
            order.push_back("post");
            postSawAll = written.size() == 1000 && written.back() == 999;
        });
    // This is checked before any event processing, so only the synchronous preparation can have
    // run yet.
    EXPECT_EQ(order, std::vector<std::string>{"pre"}) << "the preparation runs at once, synchronously";
    // The count reaching zero marks the end of the whole task, including the completion.
    QTRY_COMPARE_WITH_TIMEOUT(AsyncTask::runningTaskCount(), 0, kTimeoutMs);
    EXPECT_EQ(order, (std::vector<std::string>{"pre", "post"}));
    EXPECT_EQ(preThread, mainThread);
    EXPECT_EQ(postThread, mainThread);
    ASSERT_NE(workerThread, nullptr);
    EXPECT_NE(workerThread, mainThread);
    EXPECT_TRUE(postSawAll);
}

TEST_F(AsyncTaskTest, TheDisplayCoversTheViewWhileTheMainStepRuns)
{
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    auto task = AsyncTask::create(m_view.get());
    // The display already exists right after create and before execute; QPointer turns null once
    // it is deleted, which is how the later checks see it go.
    QPointer<platform::ProgressHud> hud = task->getHud();
    ASSERT_FALSE(hud.isNull());
    EXPECT_EQ(hud->parentWidget(), m_view.get());
    task->execute(
        nullptr,
        [&](AsyncTask* t) {
            // The label is set from the worker thread; the QTRY below polls because the change
            // only reaches the main thread's widget when events are processed.
            t->getHud()->setLabelText(QStringLiteral("ANALYZING"));
            started = true;
            while (!release)
                QThread::msleep(1);
        },
        nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(started.load(), kTimeoutMs);
    EXPECT_TRUE(hud->isVisible());
    // While shown, the display covers the whole view, here 320 × 480 from the origin.
    EXPECT_EQ(hud->geometry(), m_view->rect());
    QTRY_COMPARE_WITH_TIMEOUT(hud->labelText(), QStringLiteral("ANALYZING"), kTimeoutMs);
    EXPECT_EQ(AsyncTask::runningTaskCount(), 1);
    release = true;
    // Without a completion step the display still goes and the task ends.
    QTRY_VERIFY_WITH_TIMEOUT(hud.isNull(), kTimeoutMs);
    EXPECT_EQ(AsyncTask::runningTaskCount(), 0);
}

TEST_F(AsyncTaskTest, TheCallerMayDropTheTaskRightAfterExecute)
{
    std::weak_ptr<AsyncTask> weak;
    bool posted = false;
    {
        auto task = AsyncTask::create(m_view.get());
        weak = task;
        task->execute(
            nullptr, [](AsyncTask*) { QThread::msleep(20); }, [&](AsyncTask*) { posted = true; });
    }
    EXPECT_FALSE(weak.expired()) << "the running task keeps itself alive";
    QTRY_VERIFY_WITH_TIMEOUT(posted, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(weak.expired(), kTimeoutMs);
}

TEST_F(AsyncTaskTest, ParamsSetBeforeExecuteReachTheMainStepAndParamsSetThereTheCompletion)
{
    int seenWidth = 0, seenHeight = 0, seenResult = 0;
    auto task = AsyncTask::create(m_view.get());
    // These params are set before execute and must be readable inside the main step; param3, set
    // inside the main step, must reach the completion.
    task->setParam1(1600);
    task->setParam2(1200);
    task->execute(
        nullptr,
        [&](AsyncTask* t) {
            seenWidth = t->param1();
            seenHeight = t->param2();
            t->setParam3(42);
        },
        [&](AsyncTask* t) { seenResult = t->param3(); });
    // Dropping the caller's pointer does not cancel the task, as the 42 still arrives below.
    task.reset();
    QTRY_COMPARE_WITH_TIMEOUT(seenResult, 42, kTimeoutMs);
    EXPECT_EQ(seenWidth, 1600);
    EXPECT_EQ(seenHeight, 1200);
}

TEST_F(AsyncTaskTest, ATaskThatNeverRanLeavesNoDisplayBehind)
{
    QPointer<platform::ProgressHud> hud;
    {
        // The task is created but never executed, so its display stays hidden and must be deleted
        // together with the task.
        auto task = AsyncTask::create(m_view.get());
        hud = task->getHud();
        EXPECT_FALSE(hud->isVisible());
    }
    EXPECT_TRUE(hud.isNull());
}

TEST_F(AsyncTaskTest, AViewDestroyedDuringTheMainStepEndsTheTaskWithoutItsCompletion)
{
    std::atomic<bool> release{false};
    std::atomic<bool> started{false};
    bool posted = false;
    std::weak_ptr<AsyncTask> weak;
    {
        // The task's completion would set posted; the view is destroyed while the main step is
        // still running, so the completion must never run.
        auto task = AsyncTask::create(m_view.get());
        weak = task;
        task->execute(
            nullptr,
            [&](AsyncTask*) {
                started = true;
                while (!release)
                    QThread::msleep(1);
            },
            [&](AsyncTask*) { posted = true; });
    }
    QTRY_VERIFY_WITH_TIMEOUT(started.load(), kTimeoutMs);
    release = true; // the display waits for its worker when it is destroyed
    m_view.reset();
    // The short wait gives a posted completion the chance to run if one was queued, so posted
    // staying false is meaningful.
    QTest::qWait(20);
    EXPECT_FALSE(posted);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(AsyncTask::runningTaskCount(), 0);
}

TEST_F(AsyncTaskTest, TheCompletionReceivesTheMainStepsResultOnTheMainThread)
{
    QThread* mainThread = QThread::currentThread();
    QThread* workerThread = nullptr;
    QThread* postThread = nullptr;
    int received = 0;
    // A TaskHandle starts the task itself, with no separate create call, and reports through
    // isRunning whether its task is still going.
    TaskHandle handle;
    const int input = 20;
    handle.start(
        m_view.get(),
        [input, &workerThread](AsyncTask*) {
            workerThread = QThread::currentThread();
            // Move-only: the result is handed over, not shared.
            return std::make_unique<int>(input + 22);
        },
        [&](AsyncTask*, std::unique_ptr<int> result) {
            postThread = QThread::currentThread();
            received = result ? *result : -1;
        });
    // isRunning is already true as soon as start returns.
    EXPECT_TRUE(handle.isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(received, 42, kTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(!handle.isRunning(), kTimeoutMs);
    EXPECT_NE(workerThread, mainThread);
    EXPECT_EQ(postThread, mainThread);
}

// Whatever a main step throws is caught on the worker: the screen gets an
// "ERROR" alert instead of its completion, and the process goes on.
TEST_F(AsyncTaskTest, AMainStepThatThrowsGivesAnErrorAlertInsteadOfItsCompletion)
{
    // The three throwers cover an OpenCV exception (CV_Assert failing on an empty Mat), a standard
    // exception, and a non-exception type, which must all be caught in the same way.
    const std::vector<std::pair<const char*, std::function<int()>>> throwers = {
        {"cv::Exception",
         [] {
             const cv::Mat empty;
             CV_Assert(!empty.empty());
             return 0;
         }},
        {"std::bad_alloc", []() -> int { throw std::bad_alloc(); }},
        {"not an std::exception", []() -> int { throw 7; }},
    };
    for (const auto& [name, thrower] : throwers) {
        SCOPED_TRACE(name);
        bool posted = false;
        TaskHandle handle;
        handle.start(
            m_view.get(), [thrower = thrower](AsyncTask*) { return thrower(); },
            [&](AsyncTask*, int) { posted = true; });
        QTRY_VERIFY_WITH_TIMEOUT(!handle.isRunning(), kTimeoutMs);
        EXPECT_FALSE(posted);
        EXPECT_EQ(AsyncTask::runningTaskCount(), 0);
        const QList<platform::AlertView*> alerts = platform::AlertView::visibleAlerts();
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts.front()->title(), platform::localizedString(QStringLiteral("ERROR")));
        EXPECT_EQ(alerts.front()->message(), platform::localizedString(QStringLiteral("TASK_FAILED")));
        // The localised message must differ from its key, which shows that the string table
        // actually has a text for TASK_FAILED.
        EXPECT_NE(alerts.front()->message(), QStringLiteral("TASK_FAILED")) << "the key has a text";
        // The alert is dismissed and its disappearance awaited, so the next iteration again finds
        // exactly one alert.
        alerts.front()->dismissWithClickedButtonIndex(0);
        QTRY_VERIFY_WITH_TIMEOUT(platform::AlertView::visibleAlerts().isEmpty(), kTimeoutMs);
    }
}

// The handle is destroyed while its main step sleeps for 100 ms. Its destructor must block until
// the step returns, delete the display, and leave the completion uncalled.
TEST_F(AsyncTaskTest, AHandleThatGoesWhileItsTaskRunsWaitsForTheMainStepAndDropsTheCompletion)
{
    std::atomic<bool> started{false};
    std::atomic<bool> returned{false};
    bool posted = false;
    QPointer<platform::ProgressHud> hud;
    {
        TaskHandle handle;
        handle.start(
            m_view.get(),
            [&](AsyncTask*) {
                started = true;
                QThread::msleep(100);
                returned = true;
                return 1;
            },
            [&](AsyncTask*, int) { posted = true; });
        QTRY_VERIFY_WITH_TIMEOUT(started.load(), kTimeoutMs);
        // The handle gives no access to its display, so it is found by a dynamic_cast over the
        // view's children.
        for (QObject* child : m_view->children())
            if (auto* display = dynamic_cast<platform::ProgressHud*>(child))
                hud = display;
        ASSERT_FALSE(hud.isNull());
    }
    EXPECT_TRUE(returned.load()) << "the handle waited for the main step";
    EXPECT_TRUE(hud.isNull());
    EXPECT_EQ(AsyncTask::runningTaskCount(), 0);
    // This gives a queued completion time to run; posted must still be false after it.
    QTest::qWait(20);
    EXPECT_FALSE(posted);
}
