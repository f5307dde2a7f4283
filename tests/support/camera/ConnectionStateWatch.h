#pragma once

#include <atomic>
#include <thread>

namespace VexaCore {
class IVexaCameraManager;
}

namespace VexaTest {

// A host's wait on one camera's connection state, on a thread of its own: it finds the camera
// by its handle through the manager (LockCamera), takes a CameraStateHold under the camera
// lock, lets the lock go and waits until the state differs from the one it found there. It
// records the new state and gives the hold up, so a camera cannot finish its deletion before
// the watch has seen the change. A wake that leaves the state as it was (a signal left pending,
// or a deleted camera releasing its holders) is waited past; the waits are bounded slices, so
// Stop ends a watch whose camera never changes.
//
// Borrows the manager, which must outlive the watch's lookup (the constructor returns after
// it). The destructor stops and joins the thread.
class ConnectionStateWatch
{
public:
    static constexpr int NotSeen = -1;

    // Answers once the watch holds the camera (or knows there is none with the handle).
    ConnectionStateWatch(VexaCore::IVexaCameraManager& manager, void* handle);
    ~ConnectionStateWatch();
    ConnectionStateWatch(const ConnectionStateWatch&) = delete;
    ConnectionStateWatch& operator=(const ConnectionStateWatch&) = delete;

    // Whether the manager gave a camera for the handle, and its state then.
    bool Found() const { return start_ != NotSeen; }
    int StateAtStart() const { return start_; }
    // Whether the state has changed (without waiting).
    bool Changed() const { return seen_.load() != NotSeen; }
    // Joins the thread, waiting at most timeoutMs for a change (a bound only a failure
    // reaches), then stopping it: the new state, or NotSeen.
    int Seen(int timeoutMs = 20000);
    // Ends the wait at its next slice, the hold given up, whatever the state.
    void Stop() { stop_.store(true); }

private:
    int start_ = NotSeen;
    std::atomic<bool> stop_{false};
    std::atomic<bool> ended_{false};
    std::atomic<int> seen_{NotSeen};
    std::thread thread_;
};

}   // namespace VexaTest
