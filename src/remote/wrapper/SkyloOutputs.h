#pragma once

#include <cstdint>
#include <cstring>

namespace VexaCore::SkyloOutputs {

// Writes an operation's output unless the caller passed none.
template <class T>
void Put(T* output, T value)
{
    if (output != nullptr)
        *output = value;
}

// Writes a 32-bit value from the peer into one of the host's C enum outputs as its bits stand:
// the peer may send a value the enum does not name, and converting one to the enum type in C++
// would be undefined; a host reads the int32 the service sent.
template <class Enum>
void PutWire(Enum* output, int32_t value)
{
    static_assert(sizeof(Enum) == sizeof(int32_t), "the host enums are 32 bits");
    if (output != nullptr)
        std::memcpy(output, &value, sizeof value);
}

}   // namespace VexaCore::SkyloOutputs
