/*
 * Translates the mode copied by the base class into one command word, and the camera's gap reply
 * back into milliseconds. Both directions use the same unit, so a time is rounded down to whole
 * units when sent.
 */
#include "exposure/overlap/OverlappedExposureControlZelk.h"

#include "device/fx2/ICommandDevice.h"

namespace VexaCore {

OverlappedExposureControlZelk::OverlappedExposureControlZelk(ICameraIO* io,
                                                             ICommandDevice* commands)
    : OverlappedExposureControlBase(io), commands_(commands)
{}

void OverlappedExposureControlZelk::DoSendToCamera(OverlappedExposureMode mode, float ms, int lines)
{
    if (commands_ == nullptr)
        return;
    switch (mode) {
        case OverlappedExposureMode::Normal:
            // 10 ms becomes 6 units; a positive time below 1.58 ms becomes 0.
            commands_->SendCommandWord(NormalCommand, static_cast<int>(ms / MsPerUnit));
            break;
        case OverlappedExposureMode::Short:
            commands_->SendCommandWord(ShortCommand, lines);
            break;
        case OverlappedExposureMode::None:
            break;
    }
}

float OverlappedExposureControlZelk::DoGetShortGap(OverlappedExposureMode)
{
    unsigned char reply[2] = {0, 0};
    int received = 0;
    // The null test comes first, so no command is tried without a device; a failed exchange also
    // gives 0.0.
    if (commands_ == nullptr ||
        !commands_->SendCommandReadUSB(GapCommand, reply, 2, &received, GapWaitMs))
        return 0.0f;
    // Low byte first: 0x2C, 0x01 is 300 units, or 474 ms.
    const int units = reply[0] | (reply[1] << 8);
    return static_cast<float>(units) * MsPerUnit;
}

bool OverlappedExposureControlZelk::DoHasOverlappedExposure(bool* out)
{
    if (out != nullptr)
        *out = true;
    return true;
}

}   // namespace VexaCore
