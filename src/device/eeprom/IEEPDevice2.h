#pragma once

#include "VexaExport.h"

namespace VexaCore {

// The EEPROM of an FX3 camera, reached through the camera firmware. No lock of its own: the FX3
// device serialises each request, and callers hold the camera I/O lock around an access.
// Owned by the camera that made it.
class VEXA_API IEEPDevice2
{
public:
    virtual ~IEEPDevice2() = default;

    virtual bool CanInteractWithEEPROM() = 0;
    virtual bool WriteEEPROM(int address, int length, const unsigned char* data) = 0;
    virtual bool ReadEEPROM(int address, int length, unsigned char* buffer) = 0;
};

} // namespace VexaCore
