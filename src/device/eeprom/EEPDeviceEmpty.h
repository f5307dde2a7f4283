#pragma once

#include "VexaExport.h"
#include "device/eeprom/IEEPDevice.h"

namespace VexaCore {

// The EEPROM of a camera that has none: every operation answers false.
class VEXA_API EEPDeviceEmpty : public IEEPDevice
{
public:
    constexpr EEPDeviceEmpty() = default;

    bool SetAddr(int deviceAddress) override;
    bool ReadBytes(int address, int length, unsigned char* buffer, int timeoutMs) override;
    bool WriteBytes(int address, int length, const unsigned char* data, bool flag) override;

    // Process-wide; never deleted.
    static EEPDeviceEmpty App;
};

} // namespace VexaCore
