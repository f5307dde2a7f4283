/*
 * Wraps a shared auto-reset event behind atomics. Each operation first loads its own shared_ptr,
 * so the event outlives a Close or reassignment that happens during the call. Close only drops
 * this copy's reference and signals nobody, so threads to be woken need a Set before it.
 */
#include "core/threading/ThreadTrigger.h"

#include <new>

namespace VexaCore {

ThreadTrigger::ThreadTrigger(const ThreadTrigger& other)
    : opened_(other.opened_.load()), event_(other.event_.load())
{
}

ThreadTrigger& ThreadTrigger::operator=(const ThreadTrigger& other)
{
    if (this != &other) {
        opened_.store(other.opened_.load());
        event_.store(other.event_.load());
    }
    return *this;
}

void ThreadTrigger::Open(const char* /*name*/)
{
    if (opened_.load())
        return;
    // A failed creation leaves no event rather than failing the owner's construction: Set and
    // the waits then return at once.
    event_.store(std::shared_ptr<Platform::AutoResetEvent>(new (std::nothrow) Platform::AutoResetEvent));
    // Set last, so a thread that sees the trigger open also sees the stored event.
    opened_.store(true);
}

void ThreadTrigger::Set()
{
    if (auto event = event_.load())
        event->Set();
}

void ThreadTrigger::WaitForever()
{
    if (auto event = event_.load())
        event->Wait();
}

void ThreadTrigger::WaitFor(int ms)
{
    TimedWait(ms);
}

bool ThreadTrigger::TimedWait(int ms)
{
    if (auto event = event_.load())
        return event->WaitFor(ms);
    // Without an event the answer is "signalled", not "timed out".
    return true;
}

int ThreadTrigger::Waiters() const
{
    if (auto event = event_.load())
        return event->Waiters();
    return 0;
}

void ThreadTrigger::Close()
{
    event_.store(nullptr);
    opened_.store(false);
}

} // namespace VexaCore
