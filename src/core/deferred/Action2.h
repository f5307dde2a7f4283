#pragma once

#include <utility>

#include "core/deferred/BoundMember.h"
#include "core/deferred/IAction.h"

namespace VexaCore {

// An action that calls a member function with two arguments, stored when the action is built. The
// object is borrowed; a null object makes Invoke do nothing.
template <class T, class A, class B>
class Action2 : public IAction
{
public:
    Action2(T* object, typename BoundMember<T, void, A, B>::Method method, A first, B second)
        : call_(object, std::move(method), std::move(first), std::move(second))
    {
    }

    void Invoke() override { call_.Call(); }

private:
    BoundMember<T, void, A, B> call_;
};

} // namespace VexaCore
