/*
 * Leaves order, locking and ownership to CallbackList.
 */
#include "remote/message/BytesHandler.h"

namespace VexaCore {

void BytesHandler::Add(IBytesHandlerInfo* entry)
{
    entries_.Add(entry);
}

void BytesHandler::Remove(const IBytesHandlerInfo* entry)
{
    // The stored candidate decides the match, so a BytesHandlerInfo, which answers false, is never
    // removed here.
    entries_.RemoveFirst(
        [entry](const IBytesHandlerInfo* candidate) { return candidate->IsTheSameAs(entry); });
}

void BytesHandler::Handle(const char* bytes, int count)
{
    entries_.CallEach([bytes, count](IBytesHandlerInfo* entry) { entry->Handle(bytes, count); });
}

}   // namespace VexaCore
