/*
 * Turns guide directions into relay bits of the shared configuration: each step edits the bits
 * through config_ first and WriteConfig then sends the whole value, so an edit without that call
 * never reaches the camera.
 */
#include "camera/controls/guiding/GuidingControlBrivo.h"

#include "device/fx2/IBrivoConfig.h"
#include "device/fx2/IKvDevice.h"

namespace VexaCore {

GuidingControlBrivo::GuidingControlBrivo(ICameraIO* io, IKvDevice* registers, IBrivoConfig* config)
    : GuidingControlBase(io), registers_(registers), config_(config)
{}

void GuidingControlBrivo::DoGuide(int direction)
{
    config_->OrEquals(1 << direction);
    WriteConfig();
}

void GuidingControlBrivo::DoGuidePort(int bits)
{
    config_->AndEquals(~RelayBits);
    config_->OrEquals(bits);
    WriteConfig();
}

void GuidingControlBrivo::DoStopPulse(int direction)
{
    // Stopping direction 2 clears bit 2 (0x4) alone, so a relay closed for another direction stays
    // closed.
    config_->AndEquals(~(1 << direction));
    WriteConfig();
}

void GuidingControlBrivo::DoStopGuiding()
{
    config_->AndEquals(~RelayBits);
    WriteConfig();
}

void GuidingControlBrivo::WriteConfig()
{
    registers_->SPIWrite(ConfigRegister, config_->GetValue());
}

}   // namespace VexaCore
