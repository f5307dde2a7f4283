#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/control/VexaCameraControlBase.h"

namespace VexaCore {

class ICommandSender;
class IFX2Device;

// The sensor commands of the Vym family, sent as I2C command frames through the camera's
// command sender, plus the FX2 pin that a cancelled download releases. The read-out frame
// carries the exposure window moved by the camera's fixed start offsets (1, 1 on every Vym).
// The sender and the FX2 device are borrowed from the camera.
//
// The read-out answers true whatever the send gave: the exposure then runs into its download,
// which finds out.
class VEXA_API VexaCameraControlStandard : public VexaCameraControlBase
{
public:
    static constexpr int ClearCommand1 = 4;
    static constexpr int ClearCommand2 = 5;
    static constexpr int ClearVRegCommand = 0x42;
    static constexpr int AmplifierCommand = 2;
    static constexpr int ReadOutCommand = 6;
    static constexpr int ReadOutLength = 13;
    static constexpr int CancelPin = 6;

    VexaCameraControlStandard(IVexaCameraDetails* details, ICameraIO* io, ICommandSender* sender,
                              IFX2Device* fx2, int32_t xOffset, int32_t yOffset);

protected:
    void DoClearCCD(bool dark) override;
    void DoClearVReg() override;
    void DoEnableAmplifier(bool on) override;
    bool DoSendReadCCD(const ReadCCDDetails& details) override;
    void DoCleanUpAfterCancel() override;

private:
    ICommandSender* sender_;
    IFX2Device* fx2_;
    const int32_t xOffset_;
    const int32_t yOffset_;
};

}   // namespace VexaCore
