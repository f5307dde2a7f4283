#pragma once

#include "VexaExport.h"
#include "camera/controls/filterwheel/FilterWheelBaseKyr.h"

namespace VexaCore {

class ISciCamDevice;

// The thread-less wheel of a SonySci camera over the "CMD" channel: 0x87 answers four
// big-endian words (positions, moving, current, target, as the device numbers them) into a
// zeroed reply whose exchange result is not examined; 0x88 00 position answers two bytes,
// either non-zero when the move was taken. No device traffic at construction. Borrows the I/O
// lock and the channel; copies share them.
class VEXA_API FilterWheelSonySciKyr : public FilterWheelBaseKyr
{
public:
    static constexpr int StatusCommand = 0x87;
    static constexpr int MoveCommand = 0x88;

    FilterWheelSonySciKyr(ICameraIO* io, ISciCamDevice* sci, bool hasWheel);

protected:
    void DoUpdateFilterWheelInfo() override;
    bool DoFilterWheelMove(int position) override;

private:
    ISciCamDevice* sci_;
};

}   // namespace VexaCore
