#pragma once

#include <string>

#include "VexaExport.h"
#include "device/firmware/FirmwareUploaderBase.h"

namespace VexaCore {

class IEEPDevice;
class IParDevice;
class FirmwareTextReader;

// The Zelk family's upload over the parallel bus: erase the program area in 20 packets, then
// send one 135-word program packet per data line and write the EEPROM sections byte by byte.
// Borrows the camera's parallel bus and EEPROM.
class VEXA_API FirmwareUploaderZelk : public FirmwareUploaderBase
{
public:
    static constexpr int PacketWords = 4 + 131;
    static constexpr int EraseWords = 6;
    static constexpr int EepromPauseMs = 10;

    FirmwareUploaderZelk(IParDevice* bus, IEEPDevice* eeprom);

    // Leading blanks, then the digits up to the first non-digit (none gives 0), modulo 2^32.
    static unsigned int ParseNumber(const std::string& text);

protected:
    int DoUploadFirmware(const char* path) override;

private:
    int Fail(const char* text, int number = -1);
    int WriteEepromSection(FirmwareTextReader& reader);
    int SendProgramLine(const std::string& line, int lineNumber);

    IParDevice* bus_;
    IEEPDevice* eeprom_;
};

} // namespace VexaCore
