#pragma once

#include "remote/message/VexaMessageBase.h"

namespace VexaCore {

// The argument lists that requests of the remote link carry; VexaMessage1 .. VexaMessage5
// exist for these lists only, so a request of any other shape does not compile.
template <class... Args>
inline constexpr bool IsRemoteRequestSignature = false;
template <>
inline constexpr bool IsRemoteRequestSignature<int> = true;
template <>
inline constexpr bool IsRemoteRequestSignature<void*> = true;
template <>
inline constexpr bool IsRemoteRequestSignature<void*, int> = true;
template <>
inline constexpr bool IsRemoteRequestSignature<void*, float> = true;
template <>
inline constexpr bool IsRemoteRequestSignature<void*, bool> = true;
template <>
inline constexpr bool IsRemoteRequestSignature<void*, unsigned short> = true;
template <>
inline constexpr bool IsRemoteRequestSignature<void*, int, int> = true;
template <>
inline constexpr bool IsRemoteRequestSignature<void*, bool, int, int> = true;
template <>
inline constexpr bool IsRemoteRequestSignature<void*, int, int, int, int> = true;

// Bytes an argument counts in a request's reserve. A handle counts 8 although only its low
// 32 bits are written, so every handle-led request ends in 4 zero bytes that NmrBytes counts;
// the remote service expects exactly that length.
template <class T>
inline constexpr int RequestReserveOf = sizeof(T);
template <>
inline constexpr int RequestReserveOf<void*> = 8;

// A complete request of ClassID 1 built in the constructor: Set(1, methodId, reserve), the
// arguments in order, Complete.
template <class... Args>
requires IsRemoteRequestSignature<Args...>
class VexaTypedRequest : public VexaMessageBase
{
protected:
    explicit VexaTypedRequest(int methodId, Args... args)
    {
        Set(1, methodId, (RequestReserveOf<Args> + ... + 0));
        (Append(args), ...);
        Complete();
    }

private:
    void Append(int value) { AddInt(value); }
    void Append(void* handle) { AddHandle(handle); }
    void Append(float value) { AddFloat(value); }
    void Append(bool value) { AddBool(value); }
    void Append(unsigned short value) { AddUShort(value); }
};

}   // namespace VexaCore
