#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The 13 bytes that open every frame of the remote link: "#", ClassID, MethodID and NmrBytes,
// each a 32-bit little-endian signed integer.
class VEXA_API IVexaMessageHeader
{
public:
    virtual ~IVexaMessageHeader() = default;

    virtual int GetClassID() const = 0;
    virtual int GetMethodID() const = 0;
    virtual int GetNmrBytes() const = 0;
    virtual const char* GetHeaderBytes() const = 0;
    virtual int GetHeaderBytesLength() const = 0;
    // Both ids equal; NmrBytes plays no part.
    virtual bool IsTheSameAs(int classId, int methodId) const = 0;
    virtual bool IsTheSameAs(const IVexaMessageHeader* other) const = 0;
};

}   // namespace VexaCore
