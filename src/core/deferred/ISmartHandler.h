#pragma once

#include "core/events/IEventHandler.h"

namespace VexaCore {

// Read side of an observable value: read it, or wait until another thread sets it. The owner
// holds the value by value and is never deleted through this interface.
template <class T>
class ISmartHandler
{
public:
    virtual T Get() const = 0;
    // A publisher for callers that subscribe; nothing inside the system fires it.
    virtual IEventHandler* Updated() = 0;
    // Returns the value at once when it differs from value; otherwise waits once, at most ms
    // milliseconds (negative: no limit), and returns the value then, whatever woke it. The
    // caller compares the result with value to learn whether it changed.
    virtual T WaitForChange(T value, int ms) = 0;

protected:
    ~ISmartHandler() = default;
};

} // namespace VexaCore
