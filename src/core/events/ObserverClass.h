#pragma once

#include "VexaExport.h"
#include "core/containers/VexaList.h"
#include "core/events/IEventHandler.h"
#include "core/events/IEventInfo.h"

namespace VexaCore {

// Base of objects that subscribe to other objects' events and must end those subscriptions
// when they go. It records each subscription it makes and, at destruction, removes them from
// their publishers in the order they were made. The publishers must outlive the observer.
//
// Removal goes by the id recorded when subscribing: the publisher owns the subscription and
// may already have deleted it, so the record never looks into it. Each removal waits for a Fire
// that is inside that subscription on another thread (see IEventHandler), so once the base
// destructor has run no publisher is still calling into the observer. The derived part is
// already gone by then: a subclass whose events may fire on other threads while it is being
// destroyed ends its subscriptions in its own destructor first, with EndObserving.
class VEXA_API ObserverClass
{
public:
    struct ObservedEventInfo
    {
        IEventHandler* handler;
        IEventInfo* info;   // borrowed from the publisher; never dereferenced after Observe
        int id;
    };

    ObserverClass() = default;
    ObserverClass(const ObserverClass&) = delete;
    ObserverClass& operator=(const ObserverClass&) = delete;

protected:
    // Not deleted through this base.
    ~ObserverClass();

    // Subscribes info to handler and records it; returns the subscription's id. Ownership of
    // info passes on in every case: without a handler it is deleted and 0 is returned.
    int Observe(IEventHandler* handler, IEventInfo* info);

    // Removes every recorded subscription from its publisher, in the order they were made, and
    // forgets the records. The destructor does the same.
    void EndObserving();

    const IVexaList<ObservedEventInfo*>& Observed() const { return observed_; }

private:
    VexaList<ObservedEventInfo*> observed_;
};

} // namespace VexaCore
