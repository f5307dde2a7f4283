#pragma once

#include "VexaExport.h"
#include "camera/controls/shutter/ShutterControlBase.h"

namespace VexaCore {

class ICommandDevice;

// The shutter of the FX2 families that have one: camera command 9 with the word 1 opens it and
// with 0 closes it; command 108 sets the speed, a word from 1 to 200 (lower values send 1,
// higher ones 200). The camera cannot report its speed, so a speed-capable shutter reads -1
// (after the step has run under the lock, without traffic). The steps' sends are not checked:
// an operation the flags allow answers 0. The command device is borrowed from the camera.
class VEXA_API ShutterControlStandard : public ShutterControlBase
{
public:
    static constexpr int ShutterCommand = 9;
    static constexpr int SpeedCommand = 108;
    static constexpr int MinSpeed = 1;
    static constexpr int MaxSpeed = 200;

    ShutterControlStandard(ICameraIO* io, ICommandDevice* commands, bool canControl,
                           bool canSetSpeed);

protected:
    void DoOpenShutter() override;
    void DoCloseShutter() override;
    int DoGetShutterSpeed() override;
    void DoSetShutterSpeed(int speed) override;

private:
    ICommandDevice* commands_;
};

}   // namespace VexaCore
