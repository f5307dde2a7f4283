/*
 * Supplies the family's exchanges to the base class, which passes in the mode it copied; a null
 * channel turns both exchanges into no-ops.
 */
#include "exposure/overlap/OverlappedExposureControlSonySci.h"

#include "device/fx2/ISciCamDevice.h"

namespace VexaCore {

OverlappedExposureControlSonySci::OverlappedExposureControlSonySci(ICameraIO* io,
                                                                   ISciCamDevice* sci)
    : OverlappedExposureControlBase(io), sci_(sci)
{}

void OverlappedExposureControlSonySci::DoSendToCamera(OverlappedExposureMode mode, float ms, int)
{
    if (sci_ == nullptr || mode != OverlappedExposureMode::Normal)
        return;
    const int value = static_cast<int>(ms / MsPerUnit);
    // The division truncates: 500 ms / 1.58 is 316.4, so 316 goes out as 0x01, 0x3C. Only the low
    // 16 bits of the value are sent.
    const unsigned char payload[2] = {static_cast<unsigned char>((value >> 8) & 0xFF),
                                      static_cast<unsigned char>(value & 0xFF)};
    sci_->Command(NormalCommand, payload, 2, nullptr, 0);
}

float OverlappedExposureControlSonySci::DoGetShortGap(OverlappedExposureMode mode)
{
    if (sci_ != nullptr && mode == OverlappedExposureMode::Normal)
        sci_->Command(GapCommand, nullptr, 0, reply_, 2);
    return NoGap;
}

bool OverlappedExposureControlSonySci::DoHasOverlappedExposure(bool* out)
{
    // The answer is in out; the true returned below does not mean that there is an overlap.
    if (out != nullptr)
        *out = false;
    return true;
}

}   // namespace VexaCore
