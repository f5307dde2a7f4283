#pragma once

#include "camera/control/ReadCCDDetails.h"
#include "camera/control/ReadOutBytes.h"
#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaCore {

// The read-out payload of the "CMD" channel, shared by the SciCam and SonySci families, which
// differ only in its last byte. Words are big-endian, as everywhere on that channel.
namespace SciCamReadOut {

constexpr int Opcode = 6;
constexpr int PayloadLength = 16;

inline void Build(const ReadCCDDetails& details, unsigned char last,
                  unsigned char (&payload)[PayloadLength])
{
    using namespace ReadOutBytes;
    const IVexaCameraExposureDetails* e = details.GetExposureDetails();
    PutBig16(payload + 0, details.GetTruncatedTime());
    payload[2] = 0;
    payload[3] = static_cast<unsigned char>(e->GetXBin() & 0xFF);
    payload[4] = 0;
    payload[5] = static_cast<unsigned char>(e->GetYBin() & 0xFF);
    PutBig16(payload + 6, e->GetXStart());
    PutBig16(payload + 8, e->GetYStart());
    PutBig16(payload + 10, e->GetXNum());
    PutBig16(payload + 12, e->GetYNum());
    payload[14] = static_cast<unsigned char>(
        (e->GetIsPreview() ? 0x01 : 0) | (details.GetIsMicroExposure() ? 0x04 : 0) |
        (details.GetIsOverlapped() ? 0x08 : 0) | (e->GetIn8BitMode() ? 0x20 : 0));
    payload[15] = last;
}

}   // namespace SciCamReadOut

}   // namespace VexaCore
