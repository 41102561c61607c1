#pragma once

// A CorvaneDevice for tests of code that calls device operations (the
// operation tables above all). Every operation is generated from the one
// operation list, so the device always has exactly the interface's operations.
//
// By default every query returns a future that is already ready with a
// value-initialised result (0, false, empty text, zero record) and every
// command does nothing. Per operation a test can
//   - set the value to return:          dev.ops.FirmwareVersion.returns({1, 4, 2, 0});
//   - make the answer late:             dev.ops.PortNameIn.late(50ms);
//   - make the future hold an error:    dev.ops.DevName.throws(std::runtime_error("x"));
//   - abandon the promise (broken):     dev.ops.SetDevName.abandons();
//   - make the call itself throw:       dev.ops.RemapChannelInSysEx1.throwsAtCall(std::runtime_error("x"));
// and read back dev.ops.X.callCount() and dev.ops.X.lastArguments() (a
// std::optional of the tuple of the last call's arguments).
//
// The same behaviours, without the typed value and arguments, are reachable by
// name for table-driven tests: dev.operation("PortNameIn").late(50ms). The
// names are the operation names; the overload PresetName(int) is
// "PresetNameOf".
//
// Late answers are settled by one background thread of the device. A test can
// wait for them with a deadline (waitForLateAnswers) or drop them
// (cancelLateAnswers, whose futures then hold a broken promise); the
// destructor drops whatever is still pending and joins the thread, so no
// delayed work outlives the device. Everything is safe to call from any thread.

#include "device/sysex/CorvaneDevice.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Corvane::Programmable
{

using Clock = std::chrono::steady_clock;

// The tuple of argument types of a parameter list given as a function type
// void(Params): void(int port, const Config& c) -> std::tuple<int, Config>.
template <typename Signature>
struct ArgumentsOfImpl;

template <typename... Parameters>
struct ArgumentsOfImpl<void(Parameters...)>
{
    using type = std::tuple<std::decay_t<Parameters>...>;
};

template <typename Signature>
using ArgumentsOf = typename ArgumentsOfImpl<Signature>::type;

// Runs tasks after their delays on one thread, started on first use.
class DelayedTasks
{
public:
    DelayedTasks() = default;
    DelayedTasks(const DelayedTasks&) = delete;
    DelayedTasks& operator=(const DelayedTasks&) = delete;

    ~DelayedTasks()
    {
        std::multimap<Clock::time_point, std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> guard(lock);
            running = false;
            dropped.swap(tasks);
        }
        wake.notify_all();
        dropped.clear(); // outside the lock: dropping a task may break a promise
        if (worker.joinable())
            worker.join();
    }

    void schedule(Clock::duration delay, std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!running)
                return;
            tasks.emplace(Clock::now() + delay, std::move(task));
            if (!worker.joinable())
                worker = std::thread([this] { run(); });
        }
        wake.notify_all();
    }

    // Drops every task that has not started.
    void cancelPending()
    {
        std::multimap<Clock::time_point, std::function<void()>> dropped;
        {
            std::lock_guard<std::mutex> guard(lock);
            dropped.swap(tasks);
        }
        dropped.clear();
        idle.notify_all();
    }

    // True when every task has run before the timeout passed.
    bool waitUntilIdle(Clock::duration timeout)
    {
        std::unique_lock<std::mutex> guard(lock);
        return idle.wait_for(guard, timeout, [this] { return tasks.empty() && !taskRunning; });
    }

private:
    // The longest the worker sleeps without looking at its run flag.
    static constexpr auto idleSlice = std::chrono::milliseconds(100);

    void run()
    {
        std::unique_lock<std::mutex> guard(lock);
        while (running)
        {
            const auto now = Clock::now();
            if (tasks.empty() || tasks.begin()->first > now)
            {
                auto until = now + idleSlice;
                if (!tasks.empty() && tasks.begin()->first < until)
                    until = tasks.begin()->first;
                wake.wait_until(guard, until);
                continue;
            }
            auto task = std::move(tasks.begin()->second);
            tasks.erase(tasks.begin());
            taskRunning = true;
            guard.unlock();
            try
            {
                task();
            }
            catch (...)
            {
                // A test double has no one to report to; the future carries the outcome.
            }
            task = nullptr;
            guard.lock();
            taskRunning = false;
            idle.notify_all();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::multimap<Clock::time_point, std::function<void()>> tasks;
    bool running = true;
    bool taskRunning = false;
    std::thread worker;
};

// The behaviour of one operation that does not depend on its types.
class OperationSlot
{
public:
    OperationSlot(std::string name, bool command) : slotName(std::move(name)), command(command) {}
    OperationSlot(const OperationSlot&) = delete;
    OperationSlot& operator=(const OperationSlot&) = delete;
    virtual ~OperationSlot() = default;

    const std::string& name() const { return slotName; }
    bool isCommand() const { return command; }

    int callCount() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return calls;
    }

    // The future becomes ready this long after the call (0: at once).
    void late(Clock::duration delay)
    {
        requireQuery("late");
        std::lock_guard<std::mutex> guard(lock);
        this->delay = delay;
    }

    // The future holds this error instead of a value.
    void throws(std::exception_ptr error)
    {
        requireQuery("throws");
        std::lock_guard<std::mutex> guard(lock);
        outcome = Outcome::error;
        this->error = std::move(error);
    }
    template <typename Exception>
    void throws(Exception error)
    {
        throws(std::make_exception_ptr(std::move(error)));
    }

    // The promise is dropped unsettled: the future holds a broken promise.
    void abandons()
    {
        requireQuery("abandons");
        std::lock_guard<std::mutex> guard(lock);
        outcome = Outcome::abandoned;
    }

    // The call itself throws, before any future exists.
    void throwsAtCall(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> guard(lock);
        callError = std::move(error);
    }
    template <typename Exception>
    void throwsAtCall(Exception error)
    {
        throwsAtCall(std::make_exception_ptr(std::move(error)));
    }

    // Back to the default behaviour, with no calls seen.
    virtual void reset()
    {
        std::lock_guard<std::mutex> guard(lock);
        calls = 0;
        delay = Clock::duration::zero();
        outcome = Outcome::value;
        error = nullptr;
        callError = nullptr;
        resetTyped();
    }

protected:
    enum class Outcome
    {
        value,
        error,
        abandoned,
    };

    // Called with the lock held.
    virtual void resetTyped() = 0;

    // Counts a call and throws when the call is told to; lock held.
    void enterCall()
    {
        ++calls;
        if (callError)
            std::rethrow_exception(callError);
    }

    mutable std::mutex lock;
    int calls = 0;
    Clock::duration delay = Clock::duration::zero();
    Outcome outcome = Outcome::value;
    std::exception_ptr error;
    std::exception_ptr callError;

private:
    void requireQuery(const char* what) const
    {
        if (command)
            throw std::logic_error(slotName + " is a command and returns no future; " + what + " does not apply");
    }

    const std::string slotName;
    const bool command;
};

// One query: std::future<Result> Name(Arguments...).
template <typename Result, typename Arguments>
class QuerySlot : public OperationSlot
{
    using Stored = std::conditional_t<std::is_void_v<Result>, std::monostate, Result>;

public:
    explicit QuerySlot(std::string name) : OperationSlot(std::move(name), false) {}

    // The value every later call answers with.
    void returns(Stored result)
        requires(!std::is_void_v<Result>)
    {
        std::lock_guard<std::mutex> guard(lock);
        value = std::move(result);
        outcome = Outcome::value;
    }

    std::optional<Arguments> lastArguments() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return last;
    }

    std::future<Result> call(DelayedTasks& delayed, Arguments arguments)
    {
        std::unique_lock<std::mutex> guard(lock);
        last = std::move(arguments);
        enterCall();
        const auto answerDelay = delay;
        auto promise = std::make_shared<std::promise<Result>>();
        auto settle = [promise, outcome = outcome, error = error, value = value]() mutable {
            if (outcome == Outcome::error)
                promise->set_exception(error);
            else if (outcome == Outcome::value)
            {
                if constexpr (std::is_void_v<Result>)
                {
                    (void)value; // nothing to hand over
                    promise->set_value();
                }
                else
                    promise->set_value(std::move(value));
            }
            // abandoned: the promise breaks when the last holder lets it go.
        };
        guard.unlock();
        auto future = promise->get_future();
        promise.reset(); // from here only the settling task holds it
        if (answerDelay == Clock::duration::zero())
            settle();
        else
            delayed.schedule(answerDelay, std::move(settle));
        return future;
    }

protected:
    void resetTyped() override
    {
        value = Stored{};
        last.reset();
    }

private:
    Stored value{};
    std::optional<Arguments> last;
};

// One command: void Name(Arguments...).
template <typename Arguments>
class CommandSlot : public OperationSlot
{
public:
    explicit CommandSlot(std::string name) : OperationSlot(std::move(name), true) {}

    std::optional<Arguments> lastArguments() const
    {
        std::lock_guard<std::mutex> guard(lock);
        return last;
    }

    void call(Arguments arguments)
    {
        std::lock_guard<std::mutex> guard(lock);
        last = std::move(arguments);
        enterCall();
    }

protected:
    void resetTyped() override { last.reset(); }

private:
    std::optional<Arguments> last;
};

// One slot per row of the operation list, named like the operation.
struct Operations
{
#define CORVANE_OP(Name, Result, Params, Args) QuerySlot<Result, ArgumentsOf<void Params>> Name{#Name};
#define CORVANE_OP_OVERLOAD(Key, Name, Result, Params, Args) QuerySlot<Result, ArgumentsOf<void Params>> Key{#Key};
#define CORVANE_COMMAND(Name, Params, Args) CommandSlot<ArgumentsOf<void Params>> Name{#Name};
#include "device/sysex/CorvaneDeviceOperations.def"

    // Every slot, in the order of the operation list.
    std::vector<OperationSlot*> all()
    {
        return {
#define CORVANE_OP(Name, Result, Params, Args) &Name,
#define CORVANE_OP_OVERLOAD(Key, Name, Result, Params, Args) &Key,
#define CORVANE_COMMAND(Name, Params, Args) &Name,
#include "device/sysex/CorvaneDeviceOperations.def"
        };
    }
};

} // namespace Corvane::Programmable

namespace Corvane
{

class ProgrammableDevice : public CorvaneDevice
{
public:
    ProgrammableDevice()
    {
        for (auto* slot : ops.all())
            byName.emplace(slot->name(), slot);
    }

    // Pending late answers are dropped (their futures break) before the
    // slots go; the background thread is joined.
    ~ProgrammableDevice() override { delayed.cancelPending(); }

    Programmable::Operations ops;

    // The slot of an operation by name; std::out_of_range for an unknown name.
    Programmable::OperationSlot& operation(std::string_view name)
    {
        const auto found = byName.find(name);
        if (found == byName.end())
            throw std::out_of_range("ProgrammableDevice has no operation " + std::string(name));
        return *found->second;
    }

    std::vector<std::string> operationNames()
    {
        std::vector<std::string> names;
        for (auto* slot : ops.all())
            names.push_back(slot->name());
        return names;
    }

    // True when every late answer has been given before the timeout passed.
    bool waitForLateAnswers(std::chrono::steady_clock::duration timeout) { return delayed.waitUntilIdle(timeout); }

    // Drops the late answers not given yet; their futures hold a broken promise.
    void cancelLateAnswers() { delayed.cancelPending(); }

    // Every operation back to its default behaviour, with no calls seen.
    void resetAll()
    {
        for (auto* slot : ops.all())
            slot->reset();
    }

#define CORVANE_OP(Name, Result, Params, Args) \
    std::future<Result> Name Params override { return ops.Name.call(delayed, std::make_tuple Args); }
#define CORVANE_OP_OVERLOAD(Key, Name, Result, Params, Args) \
    std::future<Result> Name Params override { return ops.Key.call(delayed, std::make_tuple Args); }
#define CORVANE_COMMAND(Name, Params, Args) \
    void Name Params override { ops.Name.call(std::make_tuple Args); }
#include "device/sysex/CorvaneDeviceOperations.def"

private:
    std::map<std::string, Programmable::OperationSlot*, std::less<>> byName;
    // Declared last so it goes first: no late answer runs while the rest of
    // the device is being torn down.
    Programmable::DelayedTasks delayed;
};

} // namespace Corvane
