#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Turns received bytes, in whatever pieces they arrive, into frames.
class VEXA_API IMessageParser
{
public:
    virtual ~IMessageParser() = default;
    virtual void AddData(const char* bytes, int count) = 0;
};

}   // namespace VexaCore
