#pragma once

#include "VexaExport.h"
#include "exposure/overlap/OverlappedExposureControlBase.h"

namespace VexaCore {

class ISciCamDevice;

// The overlap of the SonySci family over its "CMD" channel: Normal sends command 0x68 with the
// value (int)(ms / 1.58) big-endian in two bytes, other modes nothing; in Normal mode the gap
// query sends command 0x69 and reads two bytes it does not use. The gap is always -1.0; the
// camera reports no overlapped exposure. Borrows the I/O lock and the channel from the camera.
class VEXA_API OverlappedExposureControlSonySci : public OverlappedExposureControlBase
{
public:
    static constexpr int NormalCommand = 0x68;
    static constexpr int GapCommand = 0x69;
    static constexpr float MsPerUnit = 1.58f;
    static constexpr float NoGap = -1.0f;

    OverlappedExposureControlSonySci(ICameraIO* io, ISciCamDevice* sci);

protected:
    void DoSendToCamera(OverlappedExposureMode mode, float ms, int lines) override;
    float DoGetShortGap(OverlappedExposureMode mode) override;
    bool DoHasOverlappedExposure(bool* out) override;

private:
    ISciCamDevice* sci_;
    unsigned char reply_[2] = {0, 0};
};

}   // namespace VexaCore
