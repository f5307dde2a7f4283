#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// The 16-byte header of a bridge command, the framed request that the FX2 bridge firmware takes
// on bulk endpoint 0x04 and answers on 0x86. Multi-byte fields are little-endian:
//
//   0 command code      1 sequence number      2 reply flag (0xFF wanted, 0x00 not)
//   3 sub-code          4-5 value              6-7 value 2
//   8-11 in-length: answer bytes the caller expects
//   12-15 out-length: payload bytes that follow the header
//
// The reply is in-length + 4 bytes: one byte, the answer, three more bytes; only the answer
// is used.
struct VEXA_API BulkCommandHeader
{
    static constexpr int Size = 16;
    static constexpr uint8_t CommandEndpoint = 0x04;
    static constexpr uint8_t ReplyEndpoint = 0x86;
    static constexpr int ReplyOverhead = 4;   // the bytes around the answer
    static constexpr int AnswerOffset = 1;

    uint8_t command = 0;
    uint8_t sequence = 0;
    bool replyWanted = false;
    uint8_t subCode = 0;
    uint16_t value = 0;
    uint16_t value2 = 0;
    uint32_t inLength = 0;
    uint32_t outLength = 0;

    // Writes the 16 header bytes.
    void Encode(unsigned char* out) const;
};

} // namespace VexaCore
