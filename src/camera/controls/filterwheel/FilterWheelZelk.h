#pragma once

#include "VexaExport.h"
#include "camera/controls/filterwheel/FilterWheelBase.h"

namespace VexaCore {

class ICommandDevice;

// The filter wheel of a Zelk camera over the FX2 command device: 0x87 answers four
// little-endian words (positions, moving, current, target; the low bytes count), 0x88 with the
// word position + 1 answers two bytes, byte 0 non-zero when the move was taken. Positions are
// 1-based on the wire: current and target are reported minus 1.
//
// The constructor reads the status once; only when it answers does the wheel start polling,
// otherwise it keeps an all-zero cache and has no thread. A failed refresh keeps the cache.
// Borrows the I/O lock and the command device from the camera, which owns the wheel.
class VEXA_API FilterWheelZelk : public FilterWheelBase
{
public:
    static constexpr int StatusCommand = 0x87;
    static constexpr int MoveCommand = 0x88;

    FilterWheelZelk(ICameraIO* io, ICommandDevice* commands);
    ~FilterWheelZelk() override;

protected:
    void DoUpdateFilterWheelInfo() override;
    bool DoFilterWheelMove(int position) override;

private:
    bool ReadStatus();

    ICommandDevice* commands_;
    unsigned char reply_[8] = {};
};

}   // namespace VexaCore
