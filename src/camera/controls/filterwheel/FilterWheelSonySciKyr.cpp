/*
 * Supplies the channel's status and move exchanges to the polling base class, which decides when
 * they run. Nothing is kept here between calls except the borrowed channel.
 */
#include "camera/controls/filterwheel/FilterWheelSonySciKyr.h"

#include "device/fx2/ISciCamDevice.h"

namespace VexaCore {

namespace {
int Big16(const unsigned char* bytes)
{
    return bytes[0] << 8 | bytes[1];
}
}   // namespace

FilterWheelSonySciKyr::FilterWheelSonySciKyr(ICameraIO* io, ISciCamDevice* sci, bool hasWheel)
    : FilterWheelBaseKyr(io, hasWheel), sci_(sci)
{}

void FilterWheelSonySciKyr::DoUpdateFilterWheelInfo()
{
    unsigned char reply[8] = {};
    sci_->Command(StatusCommand, nullptr, 0, reply, 8);
    // Stored even when the exchange failed, so the base class then counts the wheel as read, with
    // four zeros.
    StoreWheelInfo(Big16(reply), Big16(reply + 2), Big16(reply + 4), Big16(reply + 6));
}

bool FilterWheelSonySciKyr::DoFilterWheelMove(int position)
{
    // No offset is added: position 1 goes out as 00 01, which FilterWheelSonySci sends for
    // position 0.
    const unsigned char payload[2] = {0x00, static_cast<unsigned char>(position)};
    unsigned char answer[2] = {};
    return sci_->Command(MoveCommand, payload, 2, answer, 2) && (answer[0] != 0 || answer[1] != 0);
}

}   // namespace VexaCore
