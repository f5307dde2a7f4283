/*
 * Refills the same message object for each frame, storing the payload pointer without copying the
 * bytes.
 */
#include "remote/message/VexaParsedMessage.h"

namespace VexaCore {

void VexaParsedMessage::Set(int classId, int methodId, int nmrBytes, char* data)
{
    header_.Set(classId, methodId);
    header_.SetNmrBytes(nmrBytes);
    data_ = data;
}

}   // namespace VexaCore
