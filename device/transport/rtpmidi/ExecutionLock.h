#pragma once

#include <memory>
#include <utility>

namespace Corvane
{

// One mutex shared by copies: the RTP-MIDI manager makes it, and every session
// and peer of that manager holds a copy, so all of the manager's AppleMIDI
// bridges run one at a time. Lockable itself, so std::lock_guard and
// std::unique_lock take it directly.
template <typename Mutex>
class ExecutionLock
{
public:
    explicit ExecutionLock(std::shared_ptr<Mutex> mutex) : mutex(std::move(mutex)) {}

    static ExecutionLock create() { return ExecutionLock(std::make_shared<Mutex>()); }

    Mutex& get() const { return *mutex; }
    void lock() const { mutex->lock(); }
    void unlock() const { mutex->unlock(); }
    bool try_lock() const { return mutex->try_lock(); }

private:
    std::shared_ptr<Mutex> mutex;
};

} // namespace Corvane
