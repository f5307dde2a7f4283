#include "camera/controls/guiding/GuidingControlStandard.h"

#include "core/threading/ThreadSleeper.h"
#include "device/fx2/ICommandDevice.h"

namespace VexaCore {

GuidingControlStandard::GuidingControlStandard(ICameraIO* io, ICommandDevice* commands)
    : GuidingControlBase(io), commands_(commands)
{}

void GuidingControlStandard::DoGuide(int direction)
{
    commands_->SendCommand(CloseRelayCommand + direction);
}

void GuidingControlStandard::DoGuidePort(int bits)
{
    commands_->SendCommand(OpenAllCommand);
    for (int k = 0; k < Directions; ++k) {
        if ((bits & (1 << k)) == 0)
            continue;
        ThreadSleeper::SleepMS(PortStepMs);
        commands_->SendCommand(CloseRelayCommand + k);
    }
}

void GuidingControlStandard::DoStopGuiding()
{
    commands_->SendCommand(OpenAllCommand);
}

}   // namespace VexaCore
