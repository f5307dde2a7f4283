#pragma once

#include "core/deferred/ISmartHandler.h"

namespace VexaCore {

// Owner side of an observable value.
template <class T>
class ISetableSmartHandler : public ISmartHandler<T>
{
public:
    // Stores value and wakes one waiter, or the next wait when nobody waits.
    virtual void Set(T value) = 0;

protected:
    ~ISetableSmartHandler() = default;
};

} // namespace VexaCore
