#pragma once

#include "remote/message/VexaTypedRequest.h"

namespace VexaCore {

// A complete request of ClassID 1 with one argument, built from a method id and the argument. Only the argument lists the remote service knows compile.
template <class T>
requires IsRemoteRequestSignature<T>
class VexaMessage1 : public VexaTypedRequest<T>
{
public:
    VexaMessage1(int methodId, T a1) : VexaTypedRequest<T>(methodId, a1) {}
};

}   // namespace VexaCore
