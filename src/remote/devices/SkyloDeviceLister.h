#pragma once

#include "VexaExport.h"
#include "core/containers/VexaList.h"
#include "remote/devices/ISkyloDeviceLister.h"

namespace VexaCore {

class ISkyloWrapper;
class SkyloDevice;

// Lists the cameras behind the remote camera service whenever the service's device count has
// moved: the count the wrapper's keep-alive cached (RefreshDevicesCount, no traffic), compared
// with the count of the last listing. A listing probes remote indexes 0 to NmrIndexes - 1 only,
// each with DeviceIsCamera, DeviceName and DeviceSerial in that order (the first false answer
// skips the index), and keeps one SkyloDevice per name and serial across listings: a known
// camera found again keeps the index it was first listed under, any other becomes a new device.
// The result lists the present devices in order of first discovery; a known device that a
// listing did not find is parked, and FreeDevices closes and deletes it after the manager has
// told its listeners.
//
// With dropClosed (the facade passes false), each listing first parks every known device that
// is not open: it is not matched again in that listing, so a camera still listed by the
// service gets a fresh SkyloDevice, and the old object lives on until FreeDevices.
//
// Owns its devices; borrows the wrapper, which must outlive it. The destructor deletes every
// device without a wrapper call (the wrapper may already be shut down). No lock: it runs under
// its owner's lock, and each wrapper call takes the wrapper lock for its one exchange.
class VEXA_API SkyloDeviceLister final : public ISkyloDeviceLister
{
public:
    static constexpr int NmrIndexes = 4;

    SkyloDeviceLister(ISkyloWrapper* wrapper, bool dropClosed);
    ~SkyloDeviceLister();
    SkyloDeviceLister(const SkyloDeviceLister&) = delete;
    SkyloDeviceLister& operator=(const SkyloDeviceLister&) = delete;

    // False while the wrapper is not configured; otherwise whether the count has moved.
    bool NeedsRefresh() override;
    // Lists when the count has moved (configured or not), else answers the last result.
    IVexaList<ISkyloDevice*>* ObtainDevices() override;
    void FreeDevices() override;

private:
    void Probe(int index);

    ISkyloWrapper* wrapper_;
    int lastCount_ = -1;
    bool dropClosed_;
    VexaList<SkyloDevice*> known_;
    VexaList<SkyloDevice*> parked_;
    VexaList<ISkyloDevice*> result_;
};

}   // namespace VexaCore
