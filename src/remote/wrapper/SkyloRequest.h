#pragma once

#include "remote/message/VexaMessage0.h"
#include "remote/message/VexaMessage1.h"
#include "remote/message/VexaMessage2.h"
#include "remote/message/VexaMessage3.h"
#include "remote/message/VexaMessage4.h"
#include "remote/message/VexaMessage5.h"

namespace VexaCore {

// A new request of ClassID 1 for methodId with the arguments in order, through the typed
// request class of that many arguments (the argument types pick the layout, so they must be
// exactly the operation's: void* handle, int, bool, float, unsigned short). The caller owns it.
template <class... Args>
VexaMessageBase* NewSkyloRequest(int methodId, Args... args)
{
    if constexpr (sizeof...(Args) == 0)
        return new VexaMessage0(1, methodId);
    else if constexpr (sizeof...(Args) == 1)
        return new VexaMessage1<Args...>(methodId, args...);
    else if constexpr (sizeof...(Args) == 2)
        return new VexaMessage2<Args...>(methodId, args...);
    else if constexpr (sizeof...(Args) == 3)
        return new VexaMessage3<Args...>(methodId, args...);
    else if constexpr (sizeof...(Args) == 4)
        return new VexaMessage4<Args...>(methodId, args...);
    else
        return new VexaMessage5<Args...>(methodId, args...);
}

}   // namespace VexaCore
