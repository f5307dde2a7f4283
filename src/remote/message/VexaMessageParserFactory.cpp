/*
 * Hands out a fresh parser on each call, so no two callers share a half-read frame.
 */
#include "remote/message/VexaMessageParserFactory.h"

#include "remote/message/VexaMessageParser.h"

namespace VexaCore {

IMessageParser* VexaMessageParserFactory::Create()
{
    return new VexaMessageParser();
}

}   // namespace VexaCore
