/*
 * Sends each command through one device interface and collects its reply through another. The base
 * class runs both halves as one step under the I/O lock, which keeps the pair together.
 */
#include "camera/controls/filterwheel/FilterWheelZelkKyr.h"

#include "device/fx2/ICommandSender.h"
#include "device/fx2/IDeviceReader.h"

namespace VexaCore {

FilterWheelZelkKyr::FilterWheelZelkKyr(ICameraIO* io, ICommandSender* sender, IDeviceReader* reader,
                                       bool hasWheel)
    : FilterWheelBaseKyr(io, hasWheel), sender_(sender), reader_(reader)
{}

void FilterWheelZelkKyr::DoUpdateFilterWheelInfo()
{
    sender_->SendCommand(StatusCommand);
    // A short reply stores nothing, so the last values stay and a wheel not yet read stays unread.
    if (reader_->GetResponse(reply_, 8) == 8)
        StoreWheelInfo(reply_[0], reply_[2], reply_[4], reply_[6]);
}

bool FilterWheelZelkKyr::DoFilterWheelMove(int position)
{
    sender_->SendCommandWord(MoveCommand, position);
    unsigned char answer[2] = {};
    // The length is tested first, so the answer byte counts only when both bytes arrived.
    return reader_->GetResponse(answer, 2) == 2 && answer[0] != 0;
}

}   // namespace VexaCore
