#include "core/events/EventHandler.h"

#include <memory>
#include <utility>

#include "core/threading/ScopedLock.h"

namespace VexaCore {

namespace {

// Most publishers have a handful of subscriptions; their copy stays on the stack.
constexpr int kInlineSubscriptions = 8;

} // namespace

// One Fire's copy of the list, taken under the lock, and its share in keeping removed
// subscriptions alive until every running Fire has ended.
class EventHandler::FireScope
{
public:
    explicit FireScope(EventHandler& publisher) : publisher_(publisher)
    {
        ScopedLock<VexaLock> hold(publisher_.lock_);
        count_ = publisher_.subscriptions_.Count();
        if (count_ == 0)
            return;
        if (count_ > kInlineSubscriptions) {
            overflow_ = std::make_unique<IEventInfo*[]>(static_cast<size_t>(count_));
            items_ = overflow_.get();
        }
        for (int i = 0; i < count_; ++i)
            items_[i] = publisher_.subscriptions_.At(i);
        removalsAtStart_ = publisher_.removals_.load(std::memory_order_relaxed);
        ++publisher_.firing_;
    }

    ~FireScope()
    {
        if (count_ > 0)
            publisher_.EndFire();
    }

    FireScope(const FireScope&) = delete;
    FireScope& operator=(const FireScope&) = delete;

    int Count() const { return count_; }
    IEventInfo* At(int index) const { return items_[index]; }

    // False when the subscription was removed after this Fire started.
    bool StillSubscribed(IEventInfo* info) const
    {
        if (publisher_.removals_.load(std::memory_order_acquire) == removalsAtStart_)
            return true;
        return publisher_.IsLinked(info);
    }

private:
    EventHandler& publisher_;
    int count_ = 0;
    unsigned removalsAtStart_ = 0;
    IEventInfo* inline_[kInlineSubscriptions];
    IEventInfo** items_ = inline_;
    std::unique_ptr<IEventInfo*[]> overflow_;
};

EventHandler::~EventHandler()
{
    for (int i = 0; i < subscriptions_.Count(); ++i)
        delete subscriptions_.At(i);
    for (IEventInfo* info : removedWhileFiring_)
        delete info;
}

int EventHandler::Add(IEventInfo* info)
{
    if (info == nullptr)
        return 0;
    ScopedLock<VexaLock> hold(lock_);
    subscriptions_.Add(info);
    return info->GetID();
}

void EventHandler::Remove(IEventInfo* other)
{
    IEventInfo* doomed = nullptr;
    {
        ScopedLock<VexaLock> hold(lock_);
        for (int i = 0; i < subscriptions_.Count(); ++i) {
            if (subscriptions_.At(i)->IsTheSameAs(other)) {
                doomed = UnlinkAt(i);
                break;
            }
        }
    }
    delete doomed;   // outside the lock: a subscription's destructor is the subscriber's code
}

void EventHandler::Remove(int id)
{
    IEventInfo* doomed = nullptr;
    {
        ScopedLock<VexaLock> hold(lock_);
        for (int i = 0; i < subscriptions_.Count(); ++i) {
            if (subscriptions_.At(i)->GetID() == id) {
                doomed = UnlinkAt(i);
                break;
            }
        }
    }
    delete doomed;
}

void EventHandler::Fire()
{
    FireScope scope(*this);
    for (int i = 0; i < scope.Count(); ++i) {
        IEventInfo* info = scope.At(i);
        if (scope.StillSubscribed(info))
            info->Fire();
    }
}

int EventHandler::Count() const
{
    ScopedLock<VexaLock> hold(lock_);
    return subscriptions_.Count();
}

IEventInfo* EventHandler::UnlinkAt(int index)
{
    IEventInfo* info = subscriptions_.At(index);
    subscriptions_.RemoveAt(index);
    removals_.fetch_add(1, std::memory_order_release);
    if (firing_ == 0)
        return info;
    removedWhileFiring_.push_back(info);
    return nullptr;
}

bool EventHandler::IsLinked(IEventInfo* info) const
{
    ScopedLock<VexaLock> hold(lock_);
    for (int i = 0; i < subscriptions_.Count(); ++i) {
        if (subscriptions_.At(i) == info)
            return true;
    }
    return false;
}

void EventHandler::EndFire()
{
    std::vector<IEventInfo*> doomed;
    {
        ScopedLock<VexaLock> hold(lock_);
        if (--firing_ == 0)
            doomed.swap(removedWhileFiring_);
    }
    for (IEventInfo* info : doomed)
        delete info;
}

} // namespace VexaCore
