/*
 * Takes a frame to send; Send answers nothing, and nobody deletes through this interface.
 */
#pragma once

#include "VexaExport.h"
#include "remote/message/IVexaMessage.h"

namespace VexaCore {

class VEXA_API IVexaMessageSender
{
public:
    virtual void Send(const IVexaMessage* message) = 0;

protected:
    ~IVexaMessageSender() = default;
};

}   // namespace VexaCore
