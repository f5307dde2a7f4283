#pragma once

#include "remote/message/VexaTypedRequest.h"

namespace VexaCore {

// A complete request of ClassID 1 with 5 arguments, built from a method id and the arguments
// in order. Only the argument lists the remote service knows compile.
template <class T1, class T2, class T3, class T4, class T5>
requires IsRemoteRequestSignature<T1, T2, T3, T4, T5>
class VexaMessage5 : public VexaTypedRequest<T1, T2, T3, T4, T5>
{
public:
    VexaMessage5(int methodId, T1 a1, T2 a2, T3 a3, T4 a4, T5 a5)
        : VexaTypedRequest<T1, T2, T3, T4, T5>(methodId, a1, a2, a3, a4, a5)
    {}
};

}   // namespace VexaCore
