/*
 * Drops incoming bytes and lets the factory return one shared static object, so Create allocates
 * nothing.
 */
#include "remote/message/MessageParserEmpty.h"

#include "remote/message/MessageParserFactoryEmpty.h"

namespace VexaCore {

constinit MessageParserEmpty MessageParserEmpty::App;

void MessageParserEmpty::AddData(const char*, int)
{}

IMessageParser* MessageParserFactoryEmpty::Create()
{
    return &MessageParserEmpty::App;
}

}   // namespace VexaCore
