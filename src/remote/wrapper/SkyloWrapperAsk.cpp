// The reply shapes that most operations share. Each decodes into locals and writes the
// caller's outputs only once the whole layout has been read; otherwise the no-reply values.
#include "remote/wrapper/SkyloWrapper.h"

#include <cstdint>
#include <iterator>

#include "core/threading/ScopedLock.h"
#include "remote/wrapper/SkyloOutputs.h"

namespace VexaCore {

using SkyloOutputs::Put;
using SkyloOutputs::PutWire;

SkyloReply SkyloWrapper::Ask(IVexaMessage* request)
{
    if (!configured_.load()) {
        delete request;
        return SkyloReply(nullptr);
    }
    return SkyloReply(SendAndWait(request));
}

int SkyloWrapper::AskResult(IVexaMessage* request, int noReply)
{
    ScopedLock<VexaLock> hold(lock_);
    int32_t result = 0;
    return Ask(request).Int(0, result).Ok() ? result : noReply;
}

bool SkyloWrapper::AskBool(IVexaMessage* request)
{
    ScopedLock<VexaLock> hold(lock_);
    bool result = false;
    return Ask(request).Byte(0, result).Ok() && result;
}

int SkyloWrapper::AskInts(IVexaMessage* request, std::initializer_list<int*> outputs, int noReply)
{
    ScopedLock<VexaLock> hold(lock_);
    SkyloReply reply = Ask(request);
    int32_t result = 0;
    reply.Int(0, result);
    int32_t values[8] = {};
    int offset = 4;
    for (size_t i = 0; i < outputs.size() && i < std::size(values); ++i, offset += 4)
        reply.Int(offset, values[i]);
    const bool ok = reply.Ok();
    size_t i = 0;
    for (int* output : outputs)
        Put(output, ok ? static_cast<int>(values[i++]) : 0);
    return ok ? result : noReply;
}

int SkyloWrapper::AskFlag(IVexaMessage* request, bool* output)
{
    ScopedLock<VexaLock> hold(lock_);
    int32_t result = 0;
    bool value = false;
    const bool ok = Ask(request).Int(0, result).Byte(4, value).Ok();
    Put(output, ok && value);
    return ok ? result : NoReply;
}

float SkyloWrapper::AskFloat(IVexaMessage* request)
{
    ScopedLock<VexaLock> hold(lock_);
    float value = 0.0f;
    return Ask(request).Float(0, value).Ok() ? value : 0.0f;
}

int SkyloWrapper::AskWheelDetails(IVexaMessage* request, CORVANEFWTYPE* type, char* name)
{
    ScopedLock<VexaLock> hold(lock_);
    int32_t result = 0;
    int32_t kind = 0;
    // The text comes last, so reading it into the caller's buffer is the commit.
    if (Ask(request).Int(0, result).Int(4, kind).Text(8, name, TextCapacity).Ok()) {
        PutWire(type, kind);
        return result;
    }
    Put(name, '\0');
    return NoReply;
}

bool SkyloWrapper::AskDeviceText(IVexaMessage* request, char* text)
{
    ScopedLock<VexaLock> hold(lock_);
    bool result = false;
    // The text is copied whatever the byte at 0 says.
    if (Ask(request).Byte(0, result).Text(1, text, TextCapacity).Ok())
        return result;
    Put(text, '\0');
    return false;
}

}   // namespace VexaCore
