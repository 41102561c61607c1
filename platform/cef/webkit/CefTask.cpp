#include "platform/cef/webkit/CefTask.h"

#include "platform/AlternateSignalStack.h"
#include "platform/cef/webkit/BrowserLog.h"

#include <glib.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace
{
using Task = std::function<void()>;

// Writes the line of a task that failed. The program's sink may fail too;
// the line then goes to standard output, or is lost when not even that can
// be built: the thread that ran the task must go on either way.
void writeTaskFailure(const char* where, const char* what) noexcept
{
    try
    {
        std::string line = std::string("Uncaught exception in a task on ") + where;
        if (what != nullptr)
            line += std::string(": ") + what;
        try
        {
            BrowserLog::write(BrowserLog::Error, "APP", line);
        }
        catch (...)
        {
            BrowserLog::writeToStandardOutput(BrowserLog::Error, "APP", line);
        }
    }
    catch (...)
    {
        // Not even the line could be built (memory ran out): nothing to say.
    }
}

void runContained(const Task& task, const char* where) noexcept
{
    try
    {
        task();
    }
    catch (const std::exception& e)
    {
        writeTaskFailure(where, e.what());
    }
    catch (...)
    {
        writeTaskFailure(where, nullptr);
    }
}

// A thread of our own with a FIFO queue; delayed tasks wait on the queue's
// condition until their time.
class TaskThread
{
public:
    explicit TaskThread(const char* threadName) : name(threadName), worker([this] { loop(); }) {}
    ~TaskThread()
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            stopping = true;
        }
        wake.notify_all();
        worker.join();
    }

    void post(Task task, std::chrono::steady_clock::time_point due)
    {
        {
            std::lock_guard<std::mutex> guard(mutex);
            // Tasks with the same due time keep their order: insert after the
            // last one due no later than this.
            auto at = queue.end();
            while (at != queue.begin() && std::prev(at)->due > due)
                --at;
            queue.insert(at, Entry{due, std::move(task)});
        }
        wake.notify_all();
    }

    bool isCurrent() const { return std::this_thread::get_id() == worker.get_id(); }

private:
    struct Entry
    {
        std::chrono::steady_clock::time_point due;
        Task task;
    };

    void loop()
    {
        // So that an overflow of this thread's stack still leaves a crash
        // report.
        platform::installAlternateSignalStack();
        std::unique_lock<std::mutex> lock(mutex);
        while (!stopping)
        {
            if (queue.empty())
            {
                wake.wait(lock);
                continue;
            }
            auto due = queue.front().due;
            if (due > std::chrono::steady_clock::now())
            {
                wake.wait_until(lock, due);
                continue;
            }
            Task task = std::move(queue.front().task);
            queue.pop_front();
            lock.unlock();
            runContained(task, name);
            lock.lock();
        }
    }

    const char* name;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Entry> queue;
    bool stopping = false;
    std::thread worker;
};

// The UI thread's queue: tasks run from the GTK main loop in posting order,
// one drain source at a time.
struct UiQueue
{
    std::mutex mutex;
    std::deque<Task> tasks;
    bool drainScheduled = false;
    bool open = false;
    std::thread::id thread;
};

UiQueue& uiQueue()
{
    static UiQueue queue;
    return queue;
}

std::mutex threadsMutex;
std::unique_ptr<TaskThread> ioThread;
std::unique_ptr<TaskThread> fileThread;

gboolean drainUi(gpointer)
{
    auto& q = uiQueue();
    std::deque<Task> batch;
    {
        std::lock_guard<std::mutex> guard(q.mutex);
        batch.swap(q.tasks);
        q.drainScheduled = false;
    }
    for (auto& task : batch)
        runContained(task, "the UI thread");
    return G_SOURCE_REMOVE;
}

bool postUi(Task task)
{
    auto& q = uiQueue();
    std::lock_guard<std::mutex> guard(q.mutex);
    if (!q.open)
        return false;
    q.tasks.push_back(std::move(task));
    if (!q.drainScheduled)
    {
        q.drainScheduled = true;
        g_idle_add_full(G_PRIORITY_DEFAULT, drainUi, nullptr, nullptr);
    }
    return true;
}

struct DelayedUiTask
{
    Task task;
};

gboolean runDelayedUi(gpointer data)
{
    auto* delayed = static_cast<DelayedUiTask*>(data);
    postUi(std::move(delayed->task));
    return G_SOURCE_REMOVE;
}

bool post(CefThreadId thread, Task task, std::chrono::milliseconds delay)
{
    if (thread == TID_UI)
    {
        if (delay.count() <= 0)
            return postUi(std::move(task));
        {
            std::lock_guard<std::mutex> guard(uiQueue().mutex);
            if (!uiQueue().open)
                return false;
        }
        g_timeout_add_full(G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()), runDelayedUi,
                           new DelayedUiTask{std::move(task)},
                           [](gpointer data) { delete static_cast<DelayedUiTask*>(data); });
        return true;
    }
    std::lock_guard<std::mutex> guard(threadsMutex);
    TaskThread* target = thread == TID_IO ? ioThread.get() : fileThread.get();
    if (!target)
        return false;
    target->post(std::move(task), std::chrono::steady_clock::now() + delay);
    return true;
}
} // namespace

bool CefPostTask(CefThreadId thread, CefRefPtr<CefTask> task)
{
    return CefPostDelayedTask(thread, std::move(task), std::chrono::milliseconds(0));
}

bool CefPostTask(CefThreadId thread, std::function<void()> task)
{
    if (!task)
        return false;
    return post(thread, std::move(task), std::chrono::milliseconds(0));
}

bool CefPostDelayedTask(CefThreadId thread, CefRefPtr<CefTask> task, std::chrono::milliseconds delay)
{
    if (!task)
        return false;
    return post(thread, [task] { task->Execute(); }, delay);
}

bool CefCurrentlyOn(CefThreadId thread)
{
    if (thread == TID_UI)
    {
        std::lock_guard<std::mutex> guard(uiQueue().mutex);
        return uiQueue().open && uiQueue().thread == std::this_thread::get_id();
    }
    std::lock_guard<std::mutex> guard(threadsMutex);
    TaskThread* target = thread == TID_IO ? ioThread.get() : fileThread.get();
    return target && target->isCurrent();
}

namespace BrowserThreads
{
void start()
{
    {
        std::lock_guard<std::mutex> guard(uiQueue().mutex);
        uiQueue().open = true;
        uiQueue().thread = std::this_thread::get_id();
    }
    std::lock_guard<std::mutex> guard(threadsMutex);
    if (!ioThread)
        ioThread = std::make_unique<TaskThread>("the IO thread");
    if (!fileThread)
        fileThread = std::make_unique<TaskThread>("the user-blocking file thread");
}

void stop()
{
    std::unique_ptr<TaskThread> io;
    std::unique_ptr<TaskThread> file;
    {
        std::lock_guard<std::mutex> guard(threadsMutex);
        io = std::move(ioThread);
        file = std::move(fileThread);
    }
    // Joined outside the lock: a task that runs may still post.
    io.reset();
    file.reset();
    std::lock_guard<std::mutex> guard(uiQueue().mutex);
    uiQueue().open = false;
    uiQueue().tasks.clear();
}
} // namespace BrowserThreads
