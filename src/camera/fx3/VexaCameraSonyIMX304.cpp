/*
 * Assembles a 4096 x 3000 Sony camera from parts made before its base, whose constructor then
 * starts it. The variant flag changes only the description and the product ID: parts, sizes and
 * start-up are the same, and the base's half flag stays false. Both product IDs lead to the same
 * single-register check after the start-up.
 */
#include "camera/fx3/VexaCameraSonyIMX304.h"

#include "camera/options/CameraSpecificOptionsSonyIMX428.h"
#include "device/fx3/FX3FPGARegisterSetupSonyIMX304.h"
#include "device/images/SonyIMX428FirmwareFile.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX428.h"

namespace VexaCore {

SonyIMXParts VexaCameraSonyIMX304::MakeParts(ILibUSBDevice* device, IFX3Device* fx3)
{
    SonyIMXParts parts;
    // Comes first because the option set is built over this device.
    parts.fx3 = DeviceFor(device, fx3);
    auto* options = new CameraSpecificOptionsSonyIMX428(parts.fx3, 24, false);
    parts.options = options;
    parts.setup = new FX3FPGARegisterSetupSonyIMX304();
    // The literals repeat SensorWidth and SensorHeight, so a change of size has to be made in both
    // places.
    parts.corrector = new ExposureThreadFX3PixelCorrectorSonyIMX428(4096, 3000, true, false);
    return parts;
}

VexaCameraSonyIMX304::VexaCameraSonyIMX304(void* handle, ILibUSBDevice* device, IFX3Device* fx3,
                                           bool coolingOff, bool variant)
    : VexaCameraSonyIMX304(handle, device, MakeParts(device, fx3), coolingOff, variant)
{}

VexaCameraSonyIMX304::VexaCameraSonyIMX304(void* handle, ILibUSBDevice* device,
                                           const SonyIMXParts& parts, bool coolingOff, bool variant)
    : VexaCameraSonyIMXBase(handle, device, SonyIMX428FirmwareFile::Bytes(),
                            SonyIMX428FirmwareFile::NmrByte(), coolingOff, SensorWidth,
                            SensorHeight, 3.45f, 3.45f, variant ? "OEM 304" : "Marl 304",
                            static_cast<uint16_t>(variant ? 0xDFC9 : 0xDFC5), parts.setup,
                            parts.options, parts.fx3, parts.corrector, false)
{}

VexaCameraSonyIMX304::~VexaCameraSonyIMX304()
{
    Teardown();
}

}   // namespace VexaCore
