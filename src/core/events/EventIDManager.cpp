/*
 * Numbers subscriptions from one atomic counter: the old value 0 gives id 1.
 */
#include "core/events/EventIDManager.h"

namespace VexaCore {

constinit std::atomic<int> EventIDManager::Counter{0};

int EventIDManager::CreateID()
{
    return Counter.fetch_add(1) + 1;
}

} // namespace VexaCore
