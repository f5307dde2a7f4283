#pragma once

#include <utility>

#include "core/deferred/BoundMember.h"
#include "core/deferred/ITask.h"

namespace VexaCore {

// A task that returns the result of a member function with one argument, stored when the task is
// built. The object is borrowed; a null object makes Invoke return R's zero (false, 0, 0.0) without
// calling.
template <class T, class R, class A>
class Task1 : public ITask<R>
{
public:
    Task1(T* object, typename BoundMember<T, R, A>::Method method, A arg)
        : call_(object, std::move(method), std::move(arg))
    {
    }

    R Invoke() override { return call_.Call(); }

private:
    BoundMember<T, R, A> call_;
};

} // namespace VexaCore
