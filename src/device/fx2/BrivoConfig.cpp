/*
 * Keeps a configuration value within one byte by masking int arguments to their low 8 bits.
 */
#include "device/fx2/BrivoConfig.h"

namespace VexaCore {

void BrivoConfig::Set(int value)
{
    value_ = static_cast<unsigned char>(value & 0xFF);
}

void BrivoConfig::Reset()
{
    value_ = 0;
}

void BrivoConfig::OrEquals(int bits)
{
    value_ = static_cast<unsigned char>((value_ | bits) & 0xFF);
}

void BrivoConfig::AndEquals(int bits)
{
    // Clears bits through a complement: 0x07 with ~0x04 leaves 0x03.
    value_ = static_cast<unsigned char>(value_ & bits & 0xFF);
}

unsigned char BrivoConfig::GetValue()
{
    return value_;
}

} // namespace VexaCore
