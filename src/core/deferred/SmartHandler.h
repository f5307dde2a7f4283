#pragma once

#include <atomic>

#include "core/deferred/ISetableSmartHandler.h"
#include "core/events/EventHandler.h"
#include "core/threading/ScopedLock.h"
#include "core/threading/ThreadTrigger.h"
#include "core/threading/VexaLock.h"
#include "platform/PlatformText.h"

namespace VexaCore {

// An observable value with which one thread waits until another changes it (a camera's
// connection state, a socket's flags). Starts as T's zero.
//
// The lock guards only the read or write of the value; Set signals after releasing it. The
// wake-up event is auto-reset: each Set wakes one waiter (with several threads waiting, two Sets
// wake two of them), and a Set that finds no waiter stays pending, so the next wait returns at
// once even when the value did not change.
template <class T>
class SmartHandler : public ISetableSmartHandler<T>
{
public:
    SmartHandler()
    {
        char label[32];
        Platform::PlatformText::Format(label, sizeof label, "SmartHandler %d", NextNumber());
        trigger_.Open(label);
    }
    ~SmartHandler() = default;
    SmartHandler(const SmartHandler&) = delete;
    SmartHandler& operator=(const SmartHandler&) = delete;

    T Get() const override
    {
        ScopedLock<VexaLock> hold(lock_);
        return value_;
    }

    // Does not fire Updated.
    void Set(T value) override
    {
        {
            ScopedLock<VexaLock> hold(lock_);
            value_ = value;
        }
        trigger_.Set();
    }

    T WaitForChange(T value, int ms) override
    {
        T now = Get();
        if (now != value)
            return now;
        trigger_.WaitFor(ms);
        return Get();
    }

    IEventHandler* Updated() override { return &updated_; }

    // Threads blocked in WaitForChange now and not yet woken (for tests, see
    // AutoResetEvent::Waiters).
    int Waiters() const { return trigger_.Waiters(); }

private:
    // Labels the event: "SmartHandler 1", "SmartHandler 2", ... for each value type.
    static int NextNumber()
    {
        static std::atomic<int> counter{0};
        return counter.fetch_add(1) + 1;
    }

    T value_{};
    EventHandler updated_;
    mutable VexaLock lock_;
    ThreadTrigger trigger_;
};

} // namespace VexaCore
