#pragma once

#include "VexaExport.h"
#include "remote/message/IBytesHandlerInfo.h"

namespace VexaCore {

// An ordered callback list for received bytes. The list owns the entries added to it.
class VEXA_API IBytesHandler
{
public:
    virtual ~IBytesHandler() = default;
    // Takes ownership of entry.
    virtual void Add(IBytesHandlerInfo* entry) = 0;
    // Removes and deletes the first entry that matches; entry itself stays the caller's.
    virtual void Remove(const IBytesHandlerInfo* entry) = 0;
};

}   // namespace VexaCore
