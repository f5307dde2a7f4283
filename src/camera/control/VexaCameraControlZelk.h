#pragma once

#include "VexaExport.h"
#include "camera/control/VexaCameraControlBase.h"

namespace VexaCore {

class ICommandDevice;
class IFX2Device;
class IShutterControl;

// The sensor commands of the Zelk family, sent as parallel-bus frames through the camera's
// command device (whose lock is taken inside the I/O lock). A clear outside dark mode opens
// the shutter right after the two clear commands. The command device, the FX2 device and the
// shutter control are borrowed from the camera.
//
// The read-out answers true whatever the send gave: the exposure then runs into its download,
// which finds out.
class VEXA_API VexaCameraControlZelk : public VexaCameraControlBase
{
public:
    static constexpr int ClearCommand1 = 4;
    static constexpr int ClearCommand2 = 5;
    static constexpr int ClearVRegCommand = 0x42;
    static constexpr int AmplifierCommand = 2;
    static constexpr int ReadOutCommand = 6;
    static constexpr int ReadOutLength = 16;
    static constexpr int CancelPin = 6;

    VexaCameraControlZelk(IVexaCameraDetails* details, ICameraIO* io, ICommandDevice* commands,
                          IFX2Device* fx2, IShutterControl* shutter);

protected:
    void DoClearCCD(bool dark) override;
    void DoClearVReg() override;
    void DoEnableAmplifier(bool on) override;
    bool DoSendReadCCD(const ReadCCDDetails& details) override;
    void DoCleanUpAfterCancel() override;

private:
    ICommandDevice* commands_;
    IFX2Device* fx2_;
    IShutterControl* shutter_;
};

}   // namespace VexaCore
