/*
 * Translates directions and port bits into relay codes, leaving the transport to SendRelayCommand.
 */
#include "camera/controls/guiding/GuidingControlRelayCommands.h"

#include "core/threading/ThreadSleeper.h"

namespace VexaCore {

void GuidingControlRelayCommands::DoGuide(int direction)
{
    SendRelayCommand(CloseRelay + direction);
}

void GuidingControlRelayCommands::DoGuidePort(int bits)
{
    SendRelayCommand(OpenAll);
    // Bits 0x5 send 0x18, then 0x14 and 0x16 with 5 ms before each; bits 0 send 0x18 alone,
    // without a wait.
    for (int k = 0; k < Directions; ++k) {
        if ((bits & (1 << k)) == 0)
            continue;
        ThreadSleeper::SleepMS(PortStepMs);
        SendRelayCommand(CloseRelay + k);
    }
}

void GuidingControlRelayCommands::DoStopGuiding()
{
    SendRelayCommand(OpenAll);
}

}   // namespace VexaCore
