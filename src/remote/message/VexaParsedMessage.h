#pragma once

#include "VexaExport.h"
#include "remote/message/IVexaMessage.h"
#include "remote/message/VexaMessageFooter.h"
#include "remote/message/VexaMessageHeader.h"

namespace VexaCore {

// A received frame as the parser hands it to its listeners. The payload bytes are borrowed
// from the parser and valid only during the listeners' calls; this object frees nothing.
class VEXA_API VexaParsedMessage : public IVexaMessage
{
public:
    const IVexaMessageHeader* GetHeader() const override { return &header_; }
    // The header's NmrBytes.
    int GetDataLength() const override { return header_.GetNmrBytes(); }
    const char* GetData() const override { return data_; }
    const IVexaMessageFooter* GetFooter() const override { return &footer_; }

    void Set(int classId, int methodId, int nmrBytes, char* data);

private:
    VexaMessageHeader header_;
    VexaMessageFooter footer_;
    char* data_ = nullptr;
};

}   // namespace VexaCore
