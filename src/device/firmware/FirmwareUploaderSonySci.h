#pragma once

#include <functional>
#include <random>
#include <string>

#include "VexaExport.h"
#include "device/firmware/FirmwareUploaderBase.h"

namespace VexaCore {

class IEEPDevice;
class ISPIDevice;
class FirmwareTextReader;

// The SonySci family's upload over the SPI command channel: erase the program area (a ping
// check before each erase frame), then one 267-byte program frame per data line, each answered
// with '-' in its last byte and followed by a ping check. EEPROM sections are skipped.
// Borrows the camera's SPI device and EEPROM.
class VEXA_API FirmwareUploaderSonySci : public FirmwareUploaderBase
{
public:
    static constexpr int FrameBytes = 267;
    static constexpr int PingFrameBytes = 8;
    static constexpr int PingTries = 20;
    static constexpr unsigned char ProgramAnswer = 0x2D;   // '-'

    // Ping values come from one generator per uploader, seeded here; pingValues replaces it
    // (tests).
    FirmwareUploaderSonySci(ISPIDevice* spi, IEEPDevice* eeprom,
                            std::function<int()> pingValues = {});

    // Up to 20 ping frames, 1 ms apart, until one comes back with its value.
    bool CheckPing();

    // Blanks, an optional sign, digits, blanks; false for anything else.
    static bool ParseField(const std::string& field, int& value);

protected:
    int DoUploadFirmware(const char* path) override;

private:
    int NextPingValue();
    int SendProgramLine(unsigned char* frame, const std::string& line, int lineNumber,
                        int handled);
    bool SkipEepromSection(FirmwareTextReader& reader);

    ISPIDevice* spi_;
    IEEPDevice* eeprom_;
    std::function<int()> pingValues_;
    std::minstd_rand generator_;
};

} // namespace VexaCore
