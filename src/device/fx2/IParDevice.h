#pragma once

#include "VexaExport.h"
#include "device/fx2/ParModeInitDataType.h"

namespace VexaCore {

// The 16-bit parallel bus of the FX2 bridge (its GPIF), with its own bulk endpoints. Counts are
// in 16-bit words, little-endian on the wire. No lock, no retries.
class VEXA_API IParDevice
{
public:
    virtual ~IParDevice() = default;

    // Sends entry index of the mode list and makes the bus ready.
    virtual bool Init(int index) = 0;
    // Sends the named configuration unless it is the one last sent successfully.
    virtual bool InitUsingArray(ParModeInitDataType type) = 0;
    // Writes count words, then commits them as one frame; wait asks the bridge to confirm.
    virtual bool Out(const unsigned char* data, unsigned int count, bool wait) = 0;
    // Reads count words into buffer (2 x count bytes).
    virtual bool In(unsigned char* buffer, unsigned int count) = 0;
    virtual bool SetTimeout(unsigned short ms) = 0;
};

} // namespace VexaCore
