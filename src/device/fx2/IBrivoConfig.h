#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The Brivo family's configuration byte, shared by its camera, guiding and exposure parts.
class VEXA_API IBrivoConfig
{
public:
    virtual ~IBrivoConfig() = default;

    virtual void Set(int value) = 0;  // keeps the low byte
    virtual void Reset() = 0;
    virtual void OrEquals(int bits) = 0;
    virtual void AndEquals(int bits) = 0;
    virtual unsigned char GetValue() = 0;
};

} // namespace VexaCore
