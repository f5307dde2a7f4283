#include "camera/controls/guiding/GuidingControlSonySci.h"

#include "core/threading/ThreadSleeper.h"
#include "device/fx2/ISciCamDevice.h"

namespace VexaCore {

GuidingControlSonySci::GuidingControlSonySci(ICameraIO* io, ISciCamDevice* channel)
    : GuidingControlBase(io), channel_(channel)
{}

void GuidingControlSonySci::DoGuide(int direction)
{
    channel_->SendCommand(CloseRelayOpcode + direction);
}

void GuidingControlSonySci::DoGuidePort(int bits)
{
    channel_->SendCommand(OpenAllOpcode);
    for (int k = 0; k < Directions; ++k) {
        if ((bits & (1 << k)) == 0)
            continue;
        ThreadSleeper::SleepMS(PortStepMs);
        channel_->SendCommand(CloseRelayOpcode + k);
    }
}

void GuidingControlSonySci::DoStopGuiding()
{
    channel_->SendCommand(OpenAllOpcode);
}

}   // namespace VexaCore
