#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace VexaCore {
class IEventHandler;
}

namespace VexaTest {

// A subscriber for tests: subscribes to one publisher for its own lifetime (it removes its
// subscription when destroyed, so it may listen to a process-wide publisher too), counts the
// fires and the threads they came on, and runs an optional action inside each fire, on the
// firing thread. Its destructor also waits for a fire of its own still running on another
// thread, so that a test may end while a worker is still inside the last fire.
class EventRecorder
{
public:
    explicit EventRecorder(VexaCore::IEventHandler* publisher,
                           std::function<void()> onFire = nullptr);
    ~EventRecorder();
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    int Count() const;
    // The thread of each fire, in order.
    std::vector<std::thread::id> Threads() const;
    // Waits until at least n fires came; false after timeoutMs without.
    bool WaitForCount(int n, int timeoutMs) const;

private:
    void OnFire();

    VexaCore::IEventHandler* publisher_;
    std::function<void()> onFire_;
    int id_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable fired_;
    std::vector<std::thread::id> threads_;
    int running_ = 0;
};

}   // namespace VexaTest
