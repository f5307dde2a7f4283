#pragma once

#include "VexaExport.h"

namespace VexaCore {

class VEXA_API IVexaMessageStats
{
public:
    // Milliseconds since a message was last processed.
    virtual int TimeSinceLastMessage() const = 0;

protected:
    ~IVexaMessageStats() = default;
};

}   // namespace VexaCore
