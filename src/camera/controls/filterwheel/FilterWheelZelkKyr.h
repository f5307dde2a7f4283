#pragma once

#include "VexaExport.h"
#include "camera/controls/filterwheel/FilterWheelBaseKyr.h"

namespace VexaCore {

class ICommandSender;
class IDeviceReader;

// The thread-less wheel of a Zelk camera over its command sender and reader: 0x87, then 8
// bytes (the low bytes of four little-endian words: positions, moving, current, target, as the
// device numbers them); 0x88 with the position unchanged, then 2 bytes, byte 0 non-zero when
// the move was taken. A status that does not arrive whole keeps the last one. No device traffic
// at construction. Borrows the I/O lock, the sender and the reader; copies share them.
class VEXA_API FilterWheelZelkKyr : public FilterWheelBaseKyr
{
public:
    static constexpr int StatusCommand = 0x87;
    static constexpr int MoveCommand = 0x88;

    FilterWheelZelkKyr(ICameraIO* io, ICommandSender* sender, IDeviceReader* reader, bool hasWheel);

protected:
    void DoUpdateFilterWheelInfo() override;
    bool DoFilterWheelMove(int position) override;

private:
    ICommandSender* sender_;
    IDeviceReader* reader_;
    unsigned char reply_[8] = {};
};

}   // namespace VexaCore
