#pragma once

#include <utility>

#include "core/deferred/BoundMember.h"
#include "core/deferred/ITask.h"

namespace VexaCore {

// A task that returns the result of a member function without arguments. The object is borrowed; a
// null object makes Invoke return R's zero (false, 0, 0.0) without calling.
template <class T, class R>
class Task : public ITask<R>
{
public:
    Task(T* object, typename BoundMember<T, R>::Method method)
        : call_(object, std::move(method))
    {
    }

    R Invoke() override { return call_.Call(); }

private:
    BoundMember<T, R> call_;
};

} // namespace VexaCore
