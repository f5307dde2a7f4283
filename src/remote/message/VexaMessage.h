#pragma once

#include "VexaExport.h"
#include "remote/message/VexaMessageBase.h"

namespace VexaCore {

// A message whose payload builders are public: the caller appends items and calls Complete.
// Built from another message it holds a copy of that message's payload, which is how received
// replies outlive the parser's buffer.
class VEXA_API VexaMessage : public VexaMessageBase
{
public:
    VexaMessage(int classId, int methodId);
    explicit VexaMessage(const IVexaMessageHeader* header);
    // Copy of the source's payload; NmrBytes stays 0 until Complete.
    explicit VexaMessage(const IVexaMessage* source);

    using VexaMessageBase::AddBool;
    using VexaMessageBase::AddBytes;
    using VexaMessageBase::AddHandle;
    using VexaMessageBase::AddInt;
    using VexaMessageBase::AddText;
    using VexaMessageBase::AddUShort;
    using VexaMessageBase::AddVector;
    using VexaMessageBase::Complete;
    using VexaMessageBase::Copy;
    using VexaMessageBase::IncreaseIndex;
    using VexaMessageBase::Set;
    using VexaMessageBase::Shutdown;
};

}   // namespace VexaCore
