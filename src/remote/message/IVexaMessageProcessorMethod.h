#pragma once

#include "VexaExport.h"
#include "remote/message/IVexaMessage.h"

namespace VexaCore {

// The handler of one MethodID within its class.
class VEXA_API IVexaMessageProcessorMethod
{
public:
    virtual int ID() const = 0;
    virtual bool Process(const IVexaMessage* message) = 0;

protected:
    ~IVexaMessageProcessorMethod() = default;
};

}   // namespace VexaCore
