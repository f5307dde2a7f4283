/*
 * Reads and moves the wheel by camera commands, and lets a reading reach the cache only when the
 * command succeeded. The constructor and the refresh decode the reply alike, so a change to one
 * belongs in the other.
 */
#include "camera/controls/filterwheel/FilterWheelZelk.h"

#include "core/diagnostics/DebugHelper.h"
#include "device/fx2/ICommandDevice.h"

namespace VexaCore {

namespace {
constexpr int NoPause = -1;
}

FilterWheelZelk::FilterWheelZelk(ICameraIO* io, ICommandDevice* commands)
    : FilterWheelBase(io), commands_(commands)
{
    // A reply of 05 00 00 00 01 00 02 00 means 5 positions, not moving, current 0 and target 1.
    if (ReadStatus())
        StartPolling(reply_[0], reply_[2], reply_[4] - 1, reply_[6] - 1);
}

FilterWheelZelk::~FilterWheelZelk()
{
    StopAndJoin();
}

bool FilterWheelZelk::ReadStatus()
{
    return commands_->SendCommandRead(StatusCommand, reply_, 8, NoPause);
}

void FilterWheelZelk::DoUpdateFilterWheelInfo()
{
    if (ReadStatus())
        StoreWheelInfo(reply_[0], reply_[2], reply_[4] - 1, reply_[6] - 1);
}

bool FilterWheelZelk::DoFilterWheelMove(int position)
{
    DebugHelper::App()->WriteLine("DoFilterWheelMove %d", position);
    unsigned char answer[2] = {};
    return commands_->SendCommandWordRead(MoveCommand, position + 1, answer, 2, NoPause) &&
        answer[0] != 0;
}

}   // namespace VexaCore
