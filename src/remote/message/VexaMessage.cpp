/*
 * Starts a message from two ids, a header or another message; a null source leaves both ids at -1
 * and the payload empty.
 */
#include "remote/message/VexaMessage.h"

namespace VexaCore {

VexaMessage::VexaMessage(int classId, int methodId)
{
    Set(classId, methodId, 0);
}

VexaMessage::VexaMessage(const IVexaMessageHeader* header)
{
    if (header != nullptr)
        Set(header->GetClassID(), header->GetMethodID(), 0);
}

VexaMessage::VexaMessage(const IVexaMessage* source)
{
    Copy(source);
}

}   // namespace VexaCore
