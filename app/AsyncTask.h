// The background task runner: an optional preparation step on the main
// thread, a main step on a worker thread of its own while a modal progress
// display covers the calling screen, and a completion step back on the main
// thread. A task keeps itself alive until it ends, so the caller may drop
// its reference right after execute(); it runs exactly once.
//
// The hand-off between a screen and its worker (run() and TaskHandle): the
// main step gets copies of what it needs, taken on the main thread when the
// task starts, and returns its result by value; the completion step receives
// that result on the main thread and is the only step that writes to the
// screen. A main step that throws (a cv::Exception from a failed check, a
// std::bad_alloc) has its exception caught on the worker: the completion
// step is skipped and an "ERROR" alert is shown over the screen instead.
#pragma once

#include <QPointer>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QWidget;
namespace platform {
class ProgressHud;
}

class AsyncTask : public std::enable_shared_from_this<AsyncTask> {
public:
    using Step = std::function<void(AsyncTask*)>;

    // initWithView: the display is created for view and shown over it.
    static std::shared_ptr<AsyncTask> create(QWidget* view);
    ~AsyncTask();

    // preTask and postTask may be empty. Main thread only.
    void execute(Step preTask, Step mainTask, Step postTask);

    // Runs mainTask(AsyncTask*) -> Result on the worker and then, on the
    // main thread, postTask(AsyncTask*, Result). Whatever mainTask captures
    // is its own: capture copies, never the screen. Main thread only.
    template <class Main, class Post>
    void run(Main mainTask, Post postTask);

    // Gives the task up (main thread): its completion step will not run, its
    // display goes, and the call returns once the main step has returned, so
    // that nothing the step still reads is destroyed under it.
    void abandon();
    // Started and not yet ended.
    bool isRunning() const { return m_self != nullptr; }

    // The display, so that a step can set its label, mode and progress
    // (callable from the worker thread).
    platform::ProgressHud* getHud() const;

    int32_t param1() const { return m_param1.load(); }
    int32_t param2() const { return m_param2.load(); }
    int32_t param3() const { return m_param3.load(); }
    void setParam1(int32_t v) { m_param1.store(v); }
    void setParam2(int32_t v) { m_param2.store(v); }
    void setParam3(int32_t v) { m_param3.store(v); }

    // The tasks that have started and not yet ended (for tests, and for
    // callers that must never start a second one).
    static int runningTaskCount();

private:
    explicit AsyncTask(QWidget* view);
    // hudWasHidden: the completion step, then the display goes and the task ends.
    void hudWasHidden();
    void end();

    std::atomic<int32_t> m_param1{0};
    std::atomic<int32_t> m_param2{0};
    std::atomic<int32_t> m_param3{0};
    QPointer<QWidget> m_parentView;
    // Owned by the parent view once created; gone with it if that view is
    // destroyed first.
    platform::ProgressHud* m_hud = nullptr;
    QPointer<platform::ProgressHud> m_hudGuard;
    Step m_postTask;
    std::shared_ptr<AsyncTask> m_self;
    bool m_executed = false;
    // Written by the worker when its step threw; read on the main thread
    // only after the display has joined the worker.
    bool m_bFailed = false;
    QString m_failure;
};

template <class Main, class Post>
void AsyncTask::run(Main mainTask, Post postTask)
{
    using Result = std::invoke_result_t<Main&, AsyncTask*>;
    static_assert(!std::is_void_v<Result>, "a main step returns its result");
    // Filled on the worker before its step returns; the completion reads it
    // after the join, and runs only when the main step did not throw.
    auto result = std::make_shared<std::optional<Result>>();
    execute(
        nullptr, [result, main = std::move(mainTask)](AsyncTask* task) mutable { result->emplace(main(task)); },
        [result, post = std::move(postTask)](AsyncTask* task) mutable {
            if (*result)
                post(task, std::move(**result));
        });
}

// A screen's hold on the background task it runs, at most one at a time: a
// member of the screen, declared last so that it goes first. When it goes
// while its task runs, the task is abandoned (no completion step, the display
// goes) and the handle waits for the main step to return, so a screen may be
// destroyed at any moment of its task.
class TaskHandle {
public:
    TaskHandle() = default;
    ~TaskHandle() { cancel(); }
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;

    // Starts a task over view (its display covers view) and holds it; see
    // AsyncTask::run. A task still held is abandoned first.
    template <class Main, class Post>
    void start(QWidget* view, Main mainTask, Post postTask)
    {
        cancel();
        std::shared_ptr<AsyncTask> task = AsyncTask::create(view);
        m_task = task;
        task->run(std::move(mainTask), std::move(postTask));
    }
    // The task has started and not yet ended (its completion step counts).
    bool isRunning() const
    {
        const std::shared_ptr<AsyncTask> task = m_task.lock();
        return task && task->isRunning();
    }
    // Abandons a running task (see AsyncTask::abandon); nothing otherwise.
    void cancel()
    {
        if (const std::shared_ptr<AsyncTask> task = m_task.lock())
            task->abandon();
        m_task.reset();
    }

private:
    std::weak_ptr<AsyncTask> m_task;
};
