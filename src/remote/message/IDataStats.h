#pragma once

#include "VexaExport.h"

namespace VexaCore {

class VEXA_API IDataStats
{
public:
    // Milliseconds since bytes last arrived.
    virtual int TimeSinceLastData() const = 0;

protected:
    ~IDataStats() = default;
};

}   // namespace VexaCore
