#pragma once

#include "VexaExport.h"
#include "camera/control/VexaCameraControlBase.h"

namespace VexaCore {

class IBrivoConfig;
class IFX2Device;
class IKvDevice;

// The sensor commands of the Brivo family: writes of its 4-bit registers over SPI, where
// register 2 carries the family's configuration byte with the mode bits of the step. The
// amplifier bit lives in the shared configuration, so it stays set for the camera's other
// parts; a read-out sets it too. The register device, the configuration and the FX2 device are
// borrowed from the camera (the configuration is used under the camera I/O lock only).
//
// The read-out answers the result of its register-2 write.
class VEXA_API VexaCameraControlBrivo : public VexaCameraControlBase
{
public:
    static constexpr int ConfigRegister = 2;
    static constexpr int ClearRegister = 1;
    static constexpr int TimeRegister = 5;
    static constexpr int AmplifierBit = 0x20;
    static constexpr int ContinuousTime = 0xFFF;
    static constexpr int ZeroTimeValue = 1000;
    static constexpr int ZeroTimeWaitMs = 100;
    static constexpr int CancelPin = 6;

    VexaCameraControlBrivo(IVexaCameraDetails* details, ICameraIO* io, IKvDevice* kv,
                           IBrivoConfig* config, IFX2Device* fx2);

protected:
    void DoClearCCD(bool dark) override;
    void DoClearVReg() override;
    void DoEnableAmplifier(bool on) override;
    bool DoSendReadCCD(const ReadCCDDetails& details) override;
    void DoCleanUpAfterCancel() override;

private:
    int Config() const;

    IKvDevice* kv_;
    IBrivoConfig* config_;
    IFX2Device* fx2_;
};

}   // namespace VexaCore
