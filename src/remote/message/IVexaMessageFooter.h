#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The 2 bytes that close every frame of the remote link: "\r\n".
class VEXA_API IVexaMessageFooter
{
public:
    virtual ~IVexaMessageFooter() = default;

    virtual const char* GetFooterBytes() const = 0;
    virtual int GetFooterBytesLength() const = 0;
};

}   // namespace VexaCore
