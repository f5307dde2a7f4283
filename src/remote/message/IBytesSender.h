#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Where a frame's bytes go: a connection.
class VEXA_API IBytesSender
{
public:
    virtual bool SendData(const char* bytes, int count) = 0;

protected:
    ~IBytesSender() = default;
};

}   // namespace VexaCore
