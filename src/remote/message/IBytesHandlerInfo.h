#pragma once

#include "VexaExport.h"

namespace VexaCore {

// One entry of a bytes callback list: receives a run of received bytes.
class VEXA_API IBytesHandlerInfo
{
public:
    virtual ~IBytesHandlerInfo() = default;
    virtual void Handle(const char* bytes, int count) = 0;
    // Whether this entry stands for the same callback as other (Remove uses it).
    virtual bool IsTheSameAs(const IBytesHandlerInfo* other) const = 0;
};

}   // namespace VexaCore
