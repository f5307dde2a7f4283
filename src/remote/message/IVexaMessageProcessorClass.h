#pragma once

#include "VexaExport.h"
#include "remote/message/IVexaMessage.h"

namespace VexaCore {

// The handler of one ClassID.
class VEXA_API IVexaMessageProcessorClass
{
public:
    virtual int ID() const = 0;
    virtual bool Process(const IVexaMessage* message) = 0;

protected:
    ~IVexaMessageProcessorClass() = default;
};

}   // namespace VexaCore
