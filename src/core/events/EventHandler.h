#pragma once

#include "VexaExport.h"
#include "core/containers/CallbackList.h"
#include "core/events/IEventHandler.h"

namespace VexaCore {

// The publisher of one event: its subscriptions in order of addition, and Fire, which calls
// them synchronously on the firing thread.
//
// Owns its subscriptions (see IEventHandler). Hosts subscribe and unsubscribe while the owner's
// threads fire, so the list is guarded by a small lock of its own (see CallbackList). That lock
// is held only to copy or change the list, never while a subscriber runs or a subscription is
// deleted: it is a leaf, and a subscriber may take any lock, or add and remove subscriptions,
// from inside Fire.
//
// Fire works on the subscriptions present when it starts. An Add during a Fire takes effect
// from the next Fire; a subscription removed during a Fire is skipped if it has not run yet.
//
// Remove waits for the call it removes: made outside a Fire of this publisher, it returns only
// once no running Fire is inside that subscription (it never waits for the others), so a host
// may free its subscriber right after. Made from inside a Fire of this publisher on the same
// thread (a subscriber removing itself or another), it does not wait, because it would wait
// for itself; the subscription is deleted when the last call inside it returns. So no
// subscription is ever called after it was deleted. Do not remove while holding a lock the
// subscriber needs to finish its call.
//
// The publisher must not be destroyed while one of its Fires runs.
class VEXA_API EventHandler : public IEventHandler
{
public:
    EventHandler() = default;
    ~EventHandler() = default;
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;

    int Add(IEventInfo* info) override;
    void Remove(IEventInfo* other) override;
    void Remove(int id) override;

    // Calls each subscription in order of addition.
    void Fire();

    // Number of subscriptions now in the list.
    int Count() const;

private:
    CallbackList<IEventInfo> subscriptions_;
};

} // namespace VexaCore
