#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/base/VexaCameraLibUSBBase.h"
#include "device/fx3/FX3Device.h"

namespace VexaCore {

// The production test camera: an FX3 bridge that reports through its values whether it offers
// a filter wheel (20001) and a guide port (20002), and when it is ready (10001). It has no
// exposure thread, cooler or options: every exposure entry point answers false, and the USB
// error recovery answers true.
//
// The readiness wait runs on the connecting thread under the facade lock, so it is bounded:
// after ReadyReads reads (100 ms apart, about the registry's re-enumeration bound) without the
// flag the camera logs "VexaCameraTestCamera - Not Ready" and stays not initialised.
//
// Owns its FX3 device (embedded) and its wheel and guiding control; the destructor tears the
// camera down first.
class VEXA_API VexaCameraTestCamera : public VexaCameraLibUSBBase
{
public:
    static constexpr uint16_t FilterWheelFlag = 20001;
    static constexpr uint16_t GuidePortFlag = 20002;
    static constexpr uint16_t ReadyFlag = 10001;
    static constexpr int ReadyReads = 100;
    static constexpr int ReadyPollMs = 100;

    VexaCameraTestCamera(void* handle, ILibUSBDevice* device);
    ~VexaCameraTestCamera() override;

    bool StartExposure(float) override { return false; }
    bool StartOverlappedExposure() override { return false; }
    bool StopExposure() override { return false; }

protected:
    bool DoUSBRecoverFromError(bool) override { return true; }

private:
    FX3Device fx3_;
};

}   // namespace VexaCore
