#pragma once

#include "VexaExport.h"
#include "device/eeprom/IEEPDevice2.h"

namespace VexaCore {

class IFX3Device;

// The FX3 camera's EEPROM over vendor requests: 0x95 (address, length) sets up a read that 0x94
// answers with a status byte and the data; 0x93 (address, length, data) writes, and value 0x821
// then holds the write status. One transfer buffer bounds a request: reads of at most 100 bytes,
// writes of at most 97. Borrows the camera's FX3 device.
class VEXA_API EEPDevice2FX3 : public IEEPDevice2
{
public:
    static constexpr int NmrByteEEPROM = 101;
    static constexpr int MaxRead = NmrByteEEPROM - 1;
    static constexpr int MaxWrite = NmrByteEEPROM - 4;
    static constexpr int MemorySize = 65536;

    // Reads and logs the first ten bytes of the memory.
    explicit EEPDevice2FX3(IFX3Device* device);

    bool CanInteractWithEEPROM() override;
    // Logs "WriteEEPROM %d" with the status: 0 success, -2 the write failed, -1 its status could
    // not be read, else the camera's status.
    bool WriteEEPROM(int address, int length, const unsigned char* data) override;
    bool ReadEEPROM(int address, int length, unsigned char* buffer) override;

private:
    // Ranges come from the host: the whole range must lie inside the memory, or the 16-bit
    // fields would wrap it.
    static bool InMemory(int address, int length);
    // Sets up and reads length bytes into the transfer buffer; true when the status is 0.
    bool ReadToBuffer(int address, int length);

    IFX3Device* device_;
    unsigned char buffer_[NmrByteEEPROM] = {};
};

} // namespace VexaCore
