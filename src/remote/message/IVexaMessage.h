#pragma once

#include "VexaExport.h"
#include "remote/message/IVexaMessageFooter.h"
#include "remote/message/IVexaMessageHeader.h"

namespace VexaCore {

// One frame of the remote link: header, payload and footer. The frame on the wire is the
// header's 13 bytes, GetDataLength() payload bytes and the footer's 2 bytes.
class VEXA_API IVexaMessage
{
public:
    virtual ~IVexaMessage() = default;

    virtual const IVexaMessageHeader* GetHeader() const = 0;
    virtual int GetDataLength() const = 0;
    virtual const char* GetData() const = 0;
    virtual const IVexaMessageFooter* GetFooter() const = 0;
};

}   // namespace VexaCore
