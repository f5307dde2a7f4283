#pragma once

#include "VexaExport.h"
#include "remote/message/IBytesHandler.h"

namespace VexaCore {

// A source of received bytes; listeners join its list.
class VEXA_API IBytesReceiver
{
public:
    virtual IBytesHandler* BytesReceived() = 0;

protected:
    ~IBytesReceiver() = default;
};

}   // namespace VexaCore
