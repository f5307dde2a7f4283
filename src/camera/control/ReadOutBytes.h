#pragma once

namespace VexaCore {

// The byte placement shared by the read-out commands: values are cut to the field, keeping the
// low bits.
namespace ReadOutBytes {

inline void PutLittle16(unsigned char* at, int value)
{
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>(value >> 8 & 0xFF);
}

inline void PutBig16(unsigned char* at, int value)
{
    at[0] = static_cast<unsigned char>(value >> 8 & 0xFF);
    at[1] = static_cast<unsigned char>(value & 0xFF);
}

}   // namespace ReadOutBytes

}   // namespace VexaCore
