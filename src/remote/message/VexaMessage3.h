#pragma once

#include "remote/message/VexaTypedRequest.h"

namespace VexaCore {

// A complete request of ClassID 1 with 3 arguments, built from a method id and the arguments
// in order. Only the argument lists the remote service knows compile.
template <class T1, class T2, class T3>
requires IsRemoteRequestSignature<T1, T2, T3>
class VexaMessage3 : public VexaTypedRequest<T1, T2, T3>
{
public:
    VexaMessage3(int methodId, T1 a1, T2 a2, T3 a3)
        : VexaTypedRequest<T1, T2, T3>(methodId, a1, a2, a3)
    {}
};

}   // namespace VexaCore
