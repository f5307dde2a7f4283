#pragma once

#include "VexaExport.h"
#include "device/eeprom/IEEPDevice2.h"

namespace VexaCore {

// The FX3 EEPROM of a camera that has none: every operation answers false.
class VEXA_API EEPDevice2Empty : public IEEPDevice2
{
public:
    constexpr EEPDevice2Empty() = default;

    bool CanInteractWithEEPROM() override;
    bool WriteEEPROM(int address, int length, const unsigned char* data) override;
    bool ReadEEPROM(int address, int length, unsigned char* buffer) override;

    // Process-wide; never deleted.
    static EEPDevice2Empty App;
};

} // namespace VexaCore
