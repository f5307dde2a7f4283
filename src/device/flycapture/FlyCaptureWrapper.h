#pragma once

#include <memory>

#include "VexaExport.h"
#include "device/flycapture/IFlyCaptureWrapperManager.h"

namespace VexaCore {

namespace FlyCapture2 {
class BusManager;
}

// The FlyCapture bus: owns the FlyCapture2 bus manager from the first Init to Shutdown and
// turns bus indexes into FlyCaptureDevice objects. Logs "FlyCaptureWrapper" when made,
// "FlyCaptureWrapper - Init" at every Init and "FlyCaptureWrapper - NmrCameras" (then the
// count) when asked for the count.
//
// Devices observe the bus manager without owning it: after Shutdown they no longer reach it,
// and the next Init makes a new one. No lock: the lister and the facade use the wrapper on the
// facade's thread.
class VEXA_API FlyCaptureWrapper : public IFlyCaptureWrapperManager
{
public:
    FlyCaptureWrapper();
    ~FlyCaptureWrapper();
    FlyCaptureWrapper(const FlyCaptureWrapper&) = delete;
    FlyCaptureWrapper& operator=(const FlyCaptureWrapper&) = delete;

    void Init() override;
    int NmrCameras() override;
    bool GetCameraSerialNumberFromIndex(int index, unsigned* serial) override;
    IManageabeFlyCaptureDevice* CreateFlyCaptureDevice(int index, unsigned serial) override;
    void Shutdown() override;

    bool IsInitialised() const { return initialised_; }
    // How many bus managers this wrapper has made (for tests).
    int NmrBusManagersMade() const { return busManagersMade_; }

private:
    bool initialised_ = false;
    std::shared_ptr<FlyCapture2::BusManager> busManager_;
    int busManagersMade_ = 0;
};

} // namespace VexaCore
