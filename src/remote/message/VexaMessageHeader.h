#pragma once

#include "VexaExport.h"
#include "remote/message/IVexaMessageHeader.h"

namespace VexaCore {

// A frame header whose 13 bytes are kept in step with its three fields, so that a sender can
// write them as they stand. Ids are -1 and NmrBytes 0 until set.
class VEXA_API VexaMessageHeader : public IVexaMessageHeader
{
public:
    static constexpr int HeaderBytesLength = 13;

    VexaMessageHeader();

    int GetClassID() const override { return classId_; }
    int GetMethodID() const override { return methodId_; }
    int GetNmrBytes() const override { return nmrBytes_; }
    const char* GetHeaderBytes() const override { return bytes_; }
    int GetHeaderBytesLength() const override { return HeaderBytesLength; }
    bool IsTheSameAs(int classId, int methodId) const override;
    bool IsTheSameAs(const IVexaMessageHeader* other) const override;

    // Stores both ids and clears NmrBytes.
    void Set(int classId, int methodId);
    void SetNmrBytes(int nmrBytes);

private:
    int classId_ = -1;
    int methodId_ = -1;
    int nmrBytes_ = 0;
    char bytes_[HeaderBytesLength];
};

}   // namespace VexaCore
