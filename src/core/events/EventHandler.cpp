#include "core/events/EventHandler.h"

namespace VexaCore {

int EventHandler::Add(IEventInfo* info)
{
    if (info == nullptr)
        return 0;
    // Read before the publisher owns it: once added, a Remove on another thread may delete it.
    const int id = info->GetID();
    subscriptions_.Add(info);
    return id;
}

void EventHandler::Remove(IEventInfo* other)
{
    subscriptions_.RemoveFirst([other](IEventInfo* info) { return info->IsTheSameAs(other); });
}

void EventHandler::Remove(int id)
{
    subscriptions_.RemoveFirst([id](IEventInfo* info) { return info->GetID() == id; });
}

void EventHandler::Fire()
{
    subscriptions_.CallEach([](IEventInfo* info) { info->Fire(); });
}

int EventHandler::Count() const
{
    return subscriptions_.Count();
}

} // namespace VexaCore
