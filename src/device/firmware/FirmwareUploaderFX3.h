#pragma once

#include "VexaExport.h"
#include "device/firmware/FirmwareUploaderBase.h"

namespace VexaCore {

class IEEPDevice2;

// The FX3 cameras' upload: the first 8 bytes of the file go to EEPROM addresses 0 to 7.
// Borrows the camera's EEPROM.
class VEXA_API FirmwareUploaderFX3 : public FirmwareUploaderBase
{
public:
    static constexpr int ImageBytes = 8;

    explicit FirmwareUploaderFX3(IEEPDevice2* eeprom);

protected:
    int DoUploadFirmware(const char* path) override;

private:
    IEEPDevice2* eeprom_;
};

} // namespace VexaCore
