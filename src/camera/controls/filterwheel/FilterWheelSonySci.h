#pragma once

#include "VexaExport.h"
#include "camera/controls/filterwheel/FilterWheelBase.h"

namespace VexaCore {

class ISciCamDevice;

// The filter wheel of a SonySci camera over the "CMD" channel: 0x87 answers four big-endian
// words (positions, moving, current, target), 0x88 00 position + 1 answers two bytes, either
// non-zero when the move was taken. Positions are 1-based on the wire: current and target are
// reported minus 1.
//
// Each status read starts from a zeroed reply and does not look at the exchange's result, so a
// failed read shows 0 positions, not moving, current and target -1. The wheel always starts
// polling. Borrows the I/O lock and the channel from the camera, which owns the wheel.
class VEXA_API FilterWheelSonySci : public FilterWheelBase
{
public:
    static constexpr int StatusCommand = 0x87;
    static constexpr int MoveCommand = 0x88;

    FilterWheelSonySci(ICameraIO* io, ISciCamDevice* sci);
    ~FilterWheelSonySci() override;

protected:
    void DoUpdateFilterWheelInfo() override;
    bool DoFilterWheelMove(int position) override;
    // Reads the status; with start the wheel starts polling with it, else it is stored.
    void ReadWheelInfo(bool start);

private:
    ISciCamDevice* sci_;
    unsigned char reply_[8] = {};
};

}   // namespace VexaCore
