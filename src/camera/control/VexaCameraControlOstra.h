#pragma once

#include "VexaExport.h"
#include "camera/control/VexaCameraControlBase.h"

namespace VexaCore {

class IFlyCaptureDevice;

// The sensor commands of the FlyCapture-based camera: the camera's exposure control drives the
// sensor itself, so every step does nothing and the read-out answers true (the base still waits
// for the exposure time under the I/O lock). The device and its trigger register address are
// kept for the camera; the device is borrowed.
class VEXA_API VexaCameraControlOstra : public VexaCameraControlBase
{
public:
    static constexpr int TriggerRegister = 0x62C;

    VexaCameraControlOstra(IVexaCameraDetails* details, ICameraIO* io, IFlyCaptureDevice* device,
                           int triggerRegister);

    IFlyCaptureDevice* GetDevice() const { return device_; }
    int GetTriggerRegister() const { return triggerRegister_; }

protected:
    void DoClearCCD(bool dark) override;
    void DoClearVReg() override;
    void DoEnableAmplifier(bool on) override;
    bool DoSendReadCCD(const ReadCCDDetails& details) override;
    void DoCleanUpAfterCancel() override;

private:
    IFlyCaptureDevice* device_;
    const int triggerRegister_;
};

}   // namespace VexaCore
