#include "remote/message/BytesHandler.h"

namespace VexaCore {

void BytesHandler::Add(IBytesHandlerInfo* entry)
{
    entries_.Add(entry);
}

void BytesHandler::Remove(const IBytesHandlerInfo* entry)
{
    entries_.Remove(entry);
}

void BytesHandler::Handle(const char* bytes, int count)
{
    entries_.HandleAll(bytes, count);
}

}   // namespace VexaCore
