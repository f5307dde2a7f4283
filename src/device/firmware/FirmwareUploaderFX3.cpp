/*
 * Copies the start of a firmware file into the camera's EEPROM in one write. The file is read in
 * full before the EEPROM is touched, so a short file changes nothing; bytes after the first
 * ImageBytes are ignored.
 */
#include "device/firmware/FirmwareUploaderFX3.h"

#include "core/diagnostics/DebugHelper.h"
#include "core/io/VexaFileReader.h"
#include "device/eeprom/IEEPDevice2.h"

namespace VexaCore {

FirmwareUploaderFX3::FirmwareUploaderFX3(IEEPDevice2* eeprom)
    : FirmwareUploaderBase(true), eeprom_(eeprom)
{
}

int FirmwareUploaderFX3::DoUploadFirmware(const char* path)
{
    unsigned char image[ImageBytes] = {};
    int count;
    {
        VexaFileReader reader(path, false);
        count = reader.ReadBytes(image, ImageBytes);
    }
    // A short (or missing) file would put stale bytes into the identity area.
    if (count < ImageBytes) {
        DebugHelper::App()->WriteLine("UploadFirmware Failed: Short File %d", count);
        return Failed;
    }
    return eeprom_->WriteEEPROM(0, ImageBytes, image) ? Success : Failed;
}

} // namespace VexaCore
