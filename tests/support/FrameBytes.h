#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "remote/message/IVexaMessage.h"

namespace VexaTest {

using Bytes = std::vector<char>;

// "23 01 0D 0A" -> bytes; spaces are optional between pairs. A malformed text is a test bug,
// so it throws std::invalid_argument.
Bytes FromHex(const std::string& hex);
// Bytes -> "23 01 0D 0A" (upper case, single spaces).
std::string ToHex(const Bytes& bytes);
std::string ToHex(const char* bytes, int count);

// A frame as raw bytes: "#", the three header fields as given (little-endian), the payload and,
// unless footer is false, "\r\n". The fields are raw so that malformed headers can be built.
Bytes RawFrame(uint32_t classId, uint32_t methodId, uint32_t nmrBytes, const Bytes& payload,
               bool footer = true);
// A well-formed frame whose NmrBytes is the payload's size.
Bytes Frame(int classId, int methodId, const Bytes& payload = {});

// The frame a message puts on the wire: its 13 header bytes, GetDataLength() payload bytes and
// its 2 footer bytes.
Bytes FrameOf(const VexaCore::IVexaMessage& message);
// The payload a message holds: GetDataLength() bytes of GetData().
Bytes PayloadOf(const VexaCore::IVexaMessage& message);

// Concatenation.
Bytes Join(std::initializer_list<Bytes> parts);

}   // namespace VexaTest
