#pragma once

#include <functional>
#include <tuple>
#include <utility>

namespace VexaCore {

// The shared core of actions and tasks: an object, one of its member functions and the
// arguments to pass, copied when the call is built and passed unchanged on every call. The
// member may take its arguments by value or by const reference, and may be const. A null
// object or member calls nothing and yields R's zero.
template <class T, class R, class... Args>
class BoundMember
{
public:
    using Method = std::function<R(T*, const Args&...)>;

    BoundMember(T* object, Method method, Args... args)
        : object_(object), method_(std::move(method)), args_(std::move(args)...)
    {
    }

    R Call() const
    {
        if (object_ == nullptr || !method_)
            return R();
        return std::apply([this](const Args&... args) -> R { return method_(object_, args...); }, args_);
    }

private:
    T* object_;
    Method method_;
    std::tuple<Args...> args_;
};

} // namespace VexaCore
