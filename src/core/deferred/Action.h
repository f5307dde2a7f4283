#pragma once

#include <utility>

#include "core/deferred/BoundMember.h"
#include "core/deferred/IAction.h"

namespace VexaCore {

// An action that calls a member function without arguments. The object is borrowed; a null object
// makes Invoke do nothing.
template <class T>
class Action : public IAction
{
public:
    Action(T* object, typename BoundMember<T, void>::Method method)
        : call_(object, std::move(method))
    {
    }

    void Invoke() override { call_.Call(); }

private:
    BoundMember<T, void> call_;
};

} // namespace VexaCore
