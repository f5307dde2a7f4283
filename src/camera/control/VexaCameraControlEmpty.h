#pragma once

#include "VexaExport.h"
#include "camera/control/IManagableVexaCameraControl.h"

namespace VexaCore {

// The sensor commands of a camera without any: starting a manual exposure and the read-out
// answer false, everything else does nothing, and nothing is sent.
//
// App is the process-wide instance, constant-initialised and never deleted. Cameras may also
// own instances.
class VEXA_API VexaCameraControlEmpty : public IManagableVexaCameraControl
{
public:
    constexpr VexaCameraControlEmpty() = default;

    void ClearVReg() override;
    void EnableAmplifier(bool on) override;
    void ShutdownThreadBasedObjects() override;
    bool StartManualExposure(bool dark) override;
    void ClearCCD(bool dark) override;
    bool SendReadCCD(IVexaCameraExposureDetails* details, float exposureTime, bool isBiasFrame,
                     bool isMicroExposure, bool isOverlapped, bool isAwaitingTrigger) override;
    void CleanUpAfterCancel() override;

    static VexaCameraControlEmpty App;
};

}   // namespace VexaCore
