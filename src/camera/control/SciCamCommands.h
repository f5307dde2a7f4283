#pragma once

#include "camera/control/ReadCCDDetails.h"
#include "camera/control/ReadOutBytes.h"
#include "device/fx2/ISciCamDevice.h"
#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaCore {

// The sensor commands of the "CMD" channel, shared by the SciCam and SonySci families, whose
// read-outs differ only in the payload's last byte. Words are big-endian, as everywhere on that
// channel; no command wants an answer.
namespace SciCamCommands {

constexpr int ClearOpcode = 4;
constexpr int ClearVRegOpcode = 0x53;
constexpr int AmplifierOpcode = 2;
constexpr int ReadOutOpcode = 6;
constexpr int ReadOutLength = 16;

inline bool Clear(ISciCamDevice* sciCam)
{
    return sciCam->Command(ClearOpcode, nullptr, 0, nullptr, 0);
}

inline bool ClearVReg(ISciCamDevice* sciCam)
{
    return sciCam->Command(ClearVRegOpcode, nullptr, 0, nullptr, 0);
}

inline bool Amplifier(ISciCamDevice* sciCam, bool on)
{
    const unsigned char payload[2] = {static_cast<unsigned char>(on ? 1 : 0), 0};
    return sciCam->Command(AmplifierOpcode, payload, sizeof payload, nullptr, 0);
}

// The read-out command; the result is the transfer's.
inline bool ReadOut(ISciCamDevice* sciCam, const ReadCCDDetails& details, unsigned char last)
{
    using namespace ReadOutBytes;
    const IVexaCameraExposureDetails* e = details.GetExposureDetails();
    unsigned char payload[ReadOutLength];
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
    return sciCam->Command(ReadOutOpcode, payload, sizeof payload, nullptr, 0);
}

}   // namespace SciCamCommands

}   // namespace VexaCore
