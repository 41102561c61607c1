#include "platform/AlternateSignalStack.h"

#include <algorithm>
#include <csignal>
#include <cstddef>
#include <sys/mman.h>
#include <unistd.h>

namespace platform
{

namespace
{

// The handler's frame holds a line of some KiB; the unwinder and the symbol
// lookup behind the backtrace need tens of KiB more, several times that
// under the sanitizers' instrumentation. Pages are only committed when a
// crash touches them, so a generous size costs address space alone.
constexpr std::size_t alternateStackSize = 256 * 1024;

// An alternate signal stack of the calling thread, with an inaccessible
// page below it so that an overflow of the handler itself faults instead of
// writing over other memory.
class AlternateStack
{
public:
    AlternateStack() = default;
    AlternateStack(const AlternateStack&) = delete;
    AlternateStack& operator=(const AlternateStack&) = delete;
    // The stack the thread had before comes back when the thread ends, for
    // whoever set it up to release it.
    ~AlternateStack()
    {
        if (mapping == nullptr)
            return;
        ::sigaltstack(&previous, nullptr);
        ::munmap(mapping, mappingSize);
    }

    bool install()
    {
        if (mapping != nullptr)
            return true;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0 &&
            current.ss_size >= alternateStackSize)
            return true;
        const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t size = std::max(alternateStackSize, static_cast<std::size_t>(SIGSTKSZ));
        const std::size_t total = page + (size + page - 1) / page * page;
        void* memory = ::mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return false;
        stack_t stack{};
        stack.ss_sp = static_cast<char*>(memory) + page;
        stack.ss_size = total - page;
        if (::mprotect(memory, page, PROT_NONE) != 0 || ::sigaltstack(&stack, &previous) != 0)
        {
            ::munmap(memory, total);
            return false;
        }
        mapping = memory;
        mappingSize = total;
        return true;
    }

private:
    void* mapping = nullptr;
    std::size_t mappingSize = 0;
    stack_t previous{};
};

} // namespace

bool installAlternateSignalStack()
{
    thread_local AlternateStack stack;
    return stack.install();
}

bool installLastingAlternateSignalStack()
{
    static AlternateStack& stack = *new AlternateStack;
    return stack.install();
}

} // namespace platform
