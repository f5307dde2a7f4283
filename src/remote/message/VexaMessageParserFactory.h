#pragma once

#include "VexaExport.h"
#include "remote/message/IMessageParserFactory.h"

namespace VexaCore {

class VEXA_API VexaMessageParserFactory : public IMessageParserFactory
{
public:
    // A new VexaMessageParser, owned by the caller.
    IMessageParser* Create() override;
};

}   // namespace VexaCore
