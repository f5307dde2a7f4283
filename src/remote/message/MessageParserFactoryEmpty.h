#pragma once

#include "VexaExport.h"
#include "remote/message/IMessageParserFactory.h"

namespace VexaCore {

// Hands out the process-wide null parser, which the caller must not delete.
class VEXA_API MessageParserFactoryEmpty : public IMessageParserFactory
{
public:
    // &MessageParserEmpty::App.
    IMessageParser* Create() override;
};

}   // namespace VexaCore
