/*
 * A worker thread looks the camera up and waits on its state, reporting to the owner twice:
 * through a promise once the starting state is known, and through the atomics when the wait is
 * over. Both ways out set ended_, which Seen polls before it joins.
 */
#include "support/camera/ConnectionStateWatch.h"

#include <future>

#include "camera/IVexaCamera.h"
#include "camera/base/CameraStateHold.h"
#include "camera/managers/IVexaCameraManager.h"
#include "core/CorvanTypes.h"
#include "support/common/Eventually.h"

namespace VexaTest {

namespace {

constexpr int SliceMs = 20;

}   // namespace

ConnectionStateWatch::ConnectionStateWatch(VexaCore::IVexaCameraManager& manager, void* handle)
{
    std::promise<int> holding;
    std::future<int> start = holding.get_future();
    thread_ = std::thread([this, &manager, handle, ready = std::move(holding)]() mutable {
        VexaCore::IVexaCamera* camera = manager.LockCamera(handle);
        if (camera == nullptr) {
            ended_.store(true);
            ready.set_value(NotSeen);
            return;
        }
        {
            // Taken before ReleaseCamera: after that call camera is not touched again, only state,
            // which the hold covers until this block closes.
            VexaCore::CameraStateHold hold(camera);
            VexaCore::ISmartHandler<CORVANCONNECTIONSTATE>* state = hold.State();
            const CORVANCONNECTIONSTATE found = state != nullptr ? state->Get() : CORVAN_REMOVED;
            manager.ReleaseCamera(camera);
            // Answered after ReleaseCamera, so the constructor returns with the camera lock
            // already given back by this thread.
            ready.set_value(state != nullptr ? static_cast<int>(found) : NotSeen);
            while (state != nullptr && !stop_.load()) {
                const CORVANCONNECTIONSTATE now = state->WaitForChange(found, SliceMs);
                if (now != found) {
                    seen_.store(static_cast<int>(now));
                    break;
                }
            }
        }
        ended_.store(true);
    });
    start_ = start.get();
}

ConnectionStateWatch::~ConnectionStateWatch()
{
    Stop();
    if (thread_.joinable())
        thread_.join();
}

int ConnectionStateWatch::Seen(int timeoutMs)
{
    (void)Eventually([this] { return ended_.load(); }, timeoutMs);
    // After a timeout the loop is still running, and the join would not end without this.
    Stop();
    if (thread_.joinable())
        thread_.join();
    // Read after the join, so a change caught between the timeout and the thread's end still
    // counts.
    return seen_.load();
}

}   // namespace VexaTest
