/*
 * Turns the channel's big-endian status words into the base class's cached values and sends moves.
 * Construction and every later refresh share ReadWheelInfo, whose flag decides whether the reading
 * starts the worker or only updates the cache.
 */
#include "camera/controls/filterwheel/FilterWheelSonySci.h"

#include <cstring>

#include "device/fx2/ISciCamDevice.h"

namespace VexaCore {

namespace {
// The high byte comes first: 01 02 gives 258.
int Big16(const unsigned char* bytes)
{
    return bytes[0] << 8 | bytes[1];
}
}   // namespace

FilterWheelSonySci::FilterWheelSonySci(ICameraIO* io, ISciCamDevice* sci)
    : FilterWheelBase(io), sci_(sci)
{
    // Runs last in the constructor, since it starts the thread that uses sci_ and reply_.
    ReadWheelInfo(true);
}

FilterWheelSonySci::~FilterWheelSonySci()
{
    StopAndJoin();
}

void FilterWheelSonySci::ReadWheelInfo(bool start)
{
    // The buffer is a member that is reused, so without this a failed read would show the previous
    // status again.
    std::memset(reply_, 0, sizeof reply_);
    sci_->Command(StatusCommand, nullptr, 0, reply_, 8);
    const int positions = Big16(reply_);
    const int moving = Big16(reply_ + 2);
    const int current = Big16(reply_ + 4) - 1;
    const int target = Big16(reply_ + 6) - 1;
    if (start)
        StartPolling(positions, moving, current, target);
    else
        StoreWheelInfo(positions, moving, current, target);
}

void FilterWheelSonySci::DoUpdateFilterWheelInfo()
{
    ReadWheelInfo(false);
}

bool FilterWheelSonySci::DoFilterWheelMove(int position)
{
    // Position 0 goes out as 00 01. The range check in FilterWheelMove has already refused
    // negative positions.
    const unsigned char payload[2] = {0x00, static_cast<unsigned char>(position + 1)};
    unsigned char answer[2] = {};
    return sci_->Command(MoveCommand, payload, 2, answer, 2) && (answer[0] != 0 || answer[1] != 0);
}

}   // namespace VexaCore
