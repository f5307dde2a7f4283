#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// One error counter record of the bridge firmware: its name and the three values of the last
// read. The meaning of the values belongs to the firmware. Owned by its report list.
class VEXA_API IFX3ErrorReport
{
public:
    virtual const char* Name() const = 0;
    virtual int32_t Value1() const = 0;
    virtual int32_t Value2() const = 0;
    virtual uint16_t Value3() const = 0;

protected:
    ~IFX3ErrorReport() = default;
};

} // namespace VexaCore
