#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "sim/remote/SimRemoteDevice.h"
#include "sim/remote/SimRemoteService.h"

namespace VexaSim {

// Remote cameras behind a simulated remote service: a table of up to MaxDevices devices by
// index and a handler for every method of the remote command table, each answering with the
// reply layout of its row (ClassID 1, the request's method id) through the simulator's own
// encoder. Installing them replaces handlers set before; a SetHandler afterwards overrides one
// method, and the service's scripts act on these replies as on any other. Method 214 (the
// device-count poll) stays the service's own.
//
// Every request's payload must have its method's exact length (the handle-led ones ending in
// four zero bytes); anything else is reported as a "layout" violation and gets no reply.
//
// Devices: the queries by index answer from the table; an absent index answers false, empty
// texts, 215 result 1 with zeros, handle 0. Connect (211) connects the device and answers its
// handle, Disconnect (213) disconnects it. A camera request with a handle of no connected
// camera answers result 1, false, 0.0 or count 0 (with zeros for the rest of its layout).
//
// Each SetDevice or RemoveDevice sets the service's device count to the number of devices; a
// SetDeviceCount on the service overrides it until the next change.
//
// Thread-safe: the table is guarded, and the handlers share its state, so they stay valid while
// the service may still run one after this object is gone (its destructor removes them).
class SimRemoteCameras
{
public:
    static constexpr int MaxDevices = 16;
    static constexpr uint32_t FirstHandle = 0x40000000;
    static constexpr uint64_t FirstWheelHandle = 0x150000000ULL;

    explicit SimRemoteCameras(SimRemoteService& service);
    ~SimRemoteCameras();
    SimRemoteCameras(const SimRemoteCameras&) = delete;
    SimRemoteCameras& operator=(const SimRemoteCameras&) = delete;

    // index 0..MaxDevices - 1; others are ignored. Replacing a device disconnects it.
    void SetDevice(int index, SimRemoteDevice device);
    void RemoveDevice(int index);
    std::optional<SimRemoteDevice> Device(int index) const;
    // The handle a device at index answers (its own, or FirstHandle + index).
    uint32_t HandleOf(int index) const;

    // The method ids answered here: the 109 of the command table.
    static const std::vector<int>& Methods();

    struct State;

private:
    void PublishCount();

    SimRemoteService& service_;
    std::shared_ptr<State> state_;
};

}   // namespace VexaSim
