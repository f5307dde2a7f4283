#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "remote/message/IVexaMessage.h"
#include "support/common/Bytes.h"

namespace VexaTest {

// "23 01 0D 0A" -> bytes; spaces are optional between pairs. A malformed text is a test bug,
// so it throws std::invalid_argument.
FrameBytes FromHex(const std::string& hex);
// FrameBytes -> "23 01 0D 0A" (upper case, single spaces).
std::string ToHex(const FrameBytes& bytes);
std::string ToHex(const char* bytes, int count);

// A frame as raw bytes: "#", the three header fields as given (little-endian), the payload and,
// unless footer is false, "\r\n". The fields are raw so that malformed headers can be built.
FrameBytes RawFrame(uint32_t classId, uint32_t methodId, uint32_t nmrBytes, const FrameBytes& payload,
               bool footer = true);
// A well-formed frame whose NmrBytes is the payload's size.
FrameBytes Frame(int classId, int methodId, const FrameBytes& payload = {});

// The frame a message puts on the wire: its 13 header bytes, GetDataLength() payload bytes and
// its 2 footer bytes.
FrameBytes FrameOf(const VexaCore::IVexaMessage& message);
// The payload a message holds: GetDataLength() bytes of GetData().
FrameBytes PayloadOf(const VexaCore::IVexaMessage& message);

// Concatenation.
FrameBytes Join(std::initializer_list<FrameBytes> parts);

}   // namespace VexaTest
