#pragma once

#include "remote/message/VexaTypedRequest.h"

namespace VexaCore {

// A complete request of ClassID 1 with 4 arguments, built from a method id and the arguments
// in order. Only the argument lists the remote service knows compile.
template <class T1, class T2, class T3, class T4>
requires IsRemoteRequestSignature<T1, T2, T3, T4>
class VexaMessage4 : public VexaTypedRequest<T1, T2, T3, T4>
{
public:
    VexaMessage4(int methodId, T1 a1, T2 a2, T3 a3, T4 a4)
        : VexaTypedRequest<T1, T2, T3, T4>(methodId, a1, a2, a3, a4)
    {}
};

}   // namespace VexaCore
