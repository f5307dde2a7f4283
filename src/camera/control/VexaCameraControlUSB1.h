#pragma once

#include "VexaExport.h"
#include "camera/control/IManagableVexaCameraControl.h"

namespace VexaCore {

class IUSB1Wrapper;

// The sensor commands of a legacy-library camera: the library exposes and reads the sensor
// itself, so only the vertical-register clear and the amplifier switch reach it, as direct
// calls with the library's own handle of the camera. No lock is taken: the library serialises
// its cameras. Starting a manual exposure and the read-out answer false; the rest does nothing.
// The wrapper is borrowed and outlives the camera.
class VEXA_API VexaCameraControlUSB1 : public IManagableVexaCameraControl
{
public:
    VexaCameraControlUSB1(void* handle, IUSB1Wrapper* wrapper);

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
    IUSB1Wrapper* wrapper_;
};

}   // namespace VexaCore
