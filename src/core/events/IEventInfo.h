#pragma once

#include "VexaExport.h"

namespace VexaCore {

// One subscription to a publisher. The publisher that accepted it owns it and deletes it
// through this interface.
//
// IsTheSameAs and GetID are plain queries: a publisher asks them while it holds its own lock,
// so they must neither call back into the publisher nor take other locks.
class VEXA_API IEventInfo
{
public:
    virtual ~IEventInfo() = default;
    // Raises the event for this subscriber, on the firing thread.
    virtual void Fire() = 0;
    virtual bool IsTheSameAs(IEventInfo* other) const = 0;
    virtual int GetID() const = 0;
};

} // namespace VexaCore
