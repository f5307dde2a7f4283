#pragma once

#include "VexaExport.h"
#include "remote/message/IBytesHandler.h"
#include "remote/message/IBytesSender.h"

namespace VexaCore {

// One polled TCP connection of the remote link: sends, keeps itself alive and, on each Cycle,
// hands what has arrived to its received-bytes list. Used by one thread at a time.
class VEXA_API IVexaSocket : public IBytesSender
{
public:
    virtual ~IVexaSocket() = default;
    virtual void Cycle() = 0;
    virtual bool IsConnected() const = 0;
    virtual IBytesHandler* BytesReceived() = 0;
};

} // namespace VexaCore
