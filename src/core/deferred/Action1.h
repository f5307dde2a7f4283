#pragma once

#include <utility>

#include "core/deferred/BoundMember.h"
#include "core/deferred/IAction.h"

namespace VexaCore {

// An action that calls a member function with one argument, stored when the action is built. The
// object is borrowed; a null object makes Invoke do nothing.
template <class T, class A>
class Action1 : public IAction
{
public:
    Action1(T* object, typename BoundMember<T, void, A>::Method method, A arg)
        : call_(object, std::move(method), std::move(arg))
    {
    }

    void Invoke() override { call_.Call(); }

private:
    BoundMember<T, void, A> call_;
};

} // namespace VexaCore
