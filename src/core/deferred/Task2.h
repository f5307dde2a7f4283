#pragma once

#include <utility>

#include "core/deferred/BoundMember.h"
#include "core/deferred/ITask.h"

namespace VexaCore {

// A task that returns the result of a member function with two arguments, stored when the task is
// built. Pointer arguments are how a task hands back more than one value. The object is borrowed; a
// null object makes Invoke return R's zero (false, 0, 0.0) without calling.
template <class T, class R, class A, class B>
class Task2 : public ITask<R>
{
public:
    Task2(T* object, typename BoundMember<T, R, A, B>::Method method, A first, B second)
        : call_(object, std::move(method), std::move(first), std::move(second))
    {
    }

    R Invoke() override { return call_.Call(); }

private:
    BoundMember<T, R, A, B> call_;
};

} // namespace VexaCore
