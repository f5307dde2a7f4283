#pragma once

#include <atomic>
#include <vector>

#include "VexaExport.h"
#include "core/containers/VexaList.h"
#include "core/events/IEventHandler.h"
#include "core/threading/VexaLock.h"

namespace VexaCore {

// The publisher of one event: its subscriptions in order of addition, and Fire, which calls
// them synchronously on the firing thread.
//
// Owns its subscriptions (see IEventHandler). Hosts subscribe and unsubscribe while the owner's
// threads fire, so the list is guarded by the publisher's own lock. That lock is held only to
// copy or change the list, never while a subscriber runs or a subscription is deleted: it is a
// leaf, and a subscriber may take any lock, or add and remove subscriptions, from inside Fire.
//
// Fire works on the subscriptions present when it starts. An Add during a Fire takes effect
// from the next Fire. A subscription removed during a Fire is unlinked at once and skipped by
// every Fire still running; its deletion waits until the last running Fire of this publisher
// has ended, so no subscription is ever called after it was deleted.
//
// The publisher must not be destroyed while one of its Fires runs.
class VEXA_API EventHandler : public IEventHandler
{
public:
    EventHandler() = default;
    ~EventHandler();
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
    class FireScope;

    // Unlinks the subscription at index (lock held) and returns it when it may be deleted at
    // once, or nullptr when a running Fire still needs it and it was parked instead.
    IEventInfo* UnlinkAt(int index);
    bool IsLinked(IEventInfo* info) const;
    void EndFire();

    VexaList<IEventInfo*> subscriptions_;
    mutable VexaLock lock_;
    // Fires of this publisher running now, and the subscriptions removed while they ran.
    int firing_ = 0;
    std::vector<IEventInfo*> removedWhileFiring_;
    // Bumped by every removal, so that a running Fire looks the list up again only when
    // something was removed since it started.
    std::atomic<unsigned> removals_{0};
};

} // namespace VexaCore
