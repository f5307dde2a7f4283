/*
 * Builds a message without payload whose header is final once the constructor returns.
 */
#include "remote/message/VexaMessage0.h"

namespace VexaCore {

VexaMessage0::VexaMessage0(int classId, int methodId)
{
    Set(classId, methodId, 0);
    Complete();
}

}   // namespace VexaCore
