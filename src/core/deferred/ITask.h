#pragma once

namespace VexaCore {

// A deferred call with a result (the executors serve bool, int and float). Whoever builds one
// owns it, or hands it to an executor to delete after the call.
template <class R>
class ITask
{
public:
    virtual ~ITask() = default;
    virtual R Invoke() = 0;
};

} // namespace VexaCore
