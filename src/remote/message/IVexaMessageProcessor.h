#pragma once

#include "VexaExport.h"
#include "remote/message/IVexaMessage.h"

namespace VexaCore {

// Routes a received message to its handler; false when none takes it.
class VEXA_API IVexaMessageProcessor
{
public:
    virtual bool Process(const IVexaMessage* message) = 0;

protected:
    ~IVexaMessageProcessor() = default;
};

}   // namespace VexaCore
