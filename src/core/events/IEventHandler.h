#pragma once

#include "VexaExport.h"
#include "core/events/IEventInfo.h"

namespace VexaCore {

// A publisher of one event, as its owner exposes it to subscribers. Events carry no payload: a
// subscriber reads the new state from the publisher's owner.
//
// Ownership: the publisher owns every subscription added to it. It deletes one when it is
// removed and the rest when the publisher itself goes. A subscriber must outlive its
// subscriptions, or remove them (by the id that Add returned) before it is destroyed: a Remove
// returns only once no Fire running on another thread is inside that subscription, so the
// subscriber may go right after. A Remove made from inside a Fire of the same publisher (on the
// firing thread) returns at once instead, since it would wait for itself.
//
// A publisher is a member of its owner and is never deleted through this interface, so the
// destructor is protected and not virtual.
class VEXA_API IEventHandler
{
public:
    // Takes ownership of info and returns its id; a null info adds nothing and returns 0.
    virtual int Add(IEventInfo* info) = 0;
    // Removes and deletes the first subscription, in order of addition, for which
    // IsTheSameAs(other) is true. No match changes nothing.
    virtual void Remove(IEventInfo* other) = 0;
    // Removes and deletes the first subscription, in order of addition, with this id. An id that
    // is not there changes nothing.
    virtual void Remove(int id) = 0;

protected:
    ~IEventHandler() = default;
};

} // namespace VexaCore
