#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "device/usb/BridgeSequenceCounter.h"

namespace VexaCore {

// The two bulk steps a bridge command needs from the device that carries it; each device layer
// adapts its own short bulk forms to it.
class VEXA_API IBridgeCommandPipe
{
public:
    virtual bool BulkWrite(uint8_t endpoint, unsigned char* data, int length,
                           uint32_t timeout) = 0;
    // Insists on the whole count.
    virtual bool BulkRead(uint8_t endpoint, unsigned char* data, int length,
                          uint32_t timeout) = 0;

protected:
    ~IBridgeCommandPipe() = default;
};

// The bridge command exchange, shared by every device layer that speaks it: the header and
// out-length payload bytes go to endpoint 0x04 in one write; unless neither an answer nor a
// reply is wanted, in-length + 4 bytes are read from 0x86 and the in-length answer bytes are
// copied to in. Each command takes the next number of the given counter.
class VEXA_API BridgeCommand
{
public:
    static bool Send(IBridgeCommandPipe& pipe, BridgeSequenceCounter& counter, uint8_t command,
                     bool replyWanted, uint8_t subCode, uint16_t value, uint16_t value2,
                     const unsigned char* out, unsigned char* in, uint32_t outLength,
                     uint32_t inLength, int timeout);
};

} // namespace VexaCore
