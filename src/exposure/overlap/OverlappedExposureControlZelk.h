#pragma once

#include "VexaExport.h"
#include "exposure/overlap/OverlappedExposureControlBase.h"

namespace VexaCore {

class ICommandDevice;

// The overlap of the Zelk family, over its command device: Normal sends command 0x68 with the
// word (int)(ms / 1.58) in single precision, Short command 0x6D with the lines, None nothing;
// the gap is command 0x69, a 50 ms wait and a 2-byte little-endian reply, times 1.58 ms. Has
// overlapped exposure. Borrows the I/O lock and the command device from the camera.
class VEXA_API OverlappedExposureControlZelk : public OverlappedExposureControlBase
{
public:
    static constexpr int NormalCommand = 0x68;
    static constexpr int ShortCommand = 0x6D;
    static constexpr int GapCommand = 0x69;
    static constexpr int GapWaitMs = 50;
    // Milliseconds per unit of the camera's overlap time.
    static constexpr float MsPerUnit = 1.58f;

    OverlappedExposureControlZelk(ICameraIO* io, ICommandDevice* commands);

protected:
    void DoSendToCamera(OverlappedExposureMode mode, float ms, int lines) override;
    float DoGetShortGap(OverlappedExposureMode mode) override;
    bool DoHasOverlappedExposure(bool* out) override;

private:
    ICommandDevice* commands_;
};

}   // namespace VexaCore
