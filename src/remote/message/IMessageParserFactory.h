#pragma once

#include "VexaExport.h"
#include "remote/message/IMessageParser.h"

namespace VexaCore {

class VEXA_API IMessageParserFactory
{
public:
    virtual ~IMessageParserFactory() = default;
    // A parser that the caller owns (but see MessageParserFactoryEmpty).
    virtual IMessageParser* Create() = 0;
};

}   // namespace VexaCore
