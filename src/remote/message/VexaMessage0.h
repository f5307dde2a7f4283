#pragma once

#include "VexaExport.h"
#include "remote/message/VexaMessageBase.h"

namespace VexaCore {

// A complete message with an empty payload: a frame of 15 bytes.
class VEXA_API VexaMessage0 : public VexaMessageBase
{
public:
    VexaMessage0(int classId, int methodId);
};

}   // namespace VexaCore
