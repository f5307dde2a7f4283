#pragma once

#include "remote/message/VexaTypedRequest.h"

namespace VexaCore {

// A complete request of ClassID 1 with 2 arguments, built from a method id and the arguments
// in order. Only the argument lists the remote service knows compile.
template <class T1, class T2>
requires IsRemoteRequestSignature<T1, T2>
class VexaMessage2 : public VexaTypedRequest<T1, T2>
{
public:
    VexaMessage2(int methodId, T1 a1, T2 a2) : VexaTypedRequest<T1, T2>(methodId, a1, a2) {}
};

}   // namespace VexaCore
