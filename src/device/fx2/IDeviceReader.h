#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// Reads an FX2 camera's answers from the parallel bus; a short answer gets one recovery.
class VEXA_API IDeviceReader
{
public:
    virtual ~IDeviceReader() = default;

    // count bytes into buffer; *countRead (when given) gets the bytes that came, -1 when the read
    // failed. True when at least one byte came.
    virtual bool ReadUSB(unsigned char* buffer, int count, int* countRead) = 0;
    // The same read, answering the count that came (0xFFFFFFFF when the read failed).
    virtual uint32_t GetResponse(unsigned char* buffer, int count) = 0;
};

} // namespace VexaCore
