#pragma once

#include "VexaExport.h"
#include "camera/control/IManagableVexaCameraControl.h"

namespace VexaCore {

class ISkyloWrapper;

// The sensor commands of a remote camera: the remote service exposes and reads the sensor
// itself, so only the vertical-register clear and the amplifier switch reach it, as direct
// wrapper calls with the service's handle of the camera. No camera lock is taken: the wrapper's
// lock serialises each request and its reply. Starting a manual exposure and the read-out
// answer false; the rest does nothing. The wrapper is borrowed and outlives the camera.
class VEXA_API VexaCameraControlSkylo : public IManagableVexaCameraControl
{
public:
    VexaCameraControlSkylo(void* handle, ISkyloWrapper* wrapper);

    void ClearVReg() override;
    void EnableAmplifier(bool on) override;
    void ShutdownThreadBasedObjects() override;
    bool StartManualExposure(bool dark) override;
    void ClearCCD(bool dark) override;
    bool SendReadCCD(IVexaCameraExposureDetails* details, float exposureTime, bool isBiasFrame,
                     bool isMicroExposure, bool isOverlapped, bool isAwaitingTrigger) override;
    void CleanUpAfterCancel() override;

private:
    void* handle_;
    ISkyloWrapper* wrapper_;
};

}   // namespace VexaCore
