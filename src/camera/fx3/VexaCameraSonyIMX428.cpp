/*
 * Assembles a 3208 x 2200 Sony camera from parts made before its base, whose constructor then
 * starts it. The variant flag selects only the description and the product ID, so both cameras get
 * identical parts. The product ID also steers the base: 0xDFC2 gets the register check after the
 * start-up, while 0xDFCC matches no case there and gets none.
 */
#include "camera/fx3/VexaCameraSonyIMX428.h"

#include "camera/options/CameraSpecificOptionsSonyIMX428.h"
#include "device/fx3/FX3FPGARegisterSetupSonyIMX428.h"
#include "device/images/SonyIMX428FirmwareFile.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX428.h"

namespace VexaCore {

SonyIMXParts VexaCameraSonyIMX428::MakeParts(ILibUSBDevice* device, IFX3Device* fx3)
{
    SonyIMXParts parts;
    parts.fx3 = DeviceFor(device, fx3);
    auto* options = new CameraSpecificOptionsSonyIMX428(parts.fx3, 24, false);
    parts.options = options;
    // The base's register check takes its expected values from Frames(false), so this argument and
    // that one have to stay the same.
    parts.setup = new FX3FPGARegisterSetupSonyIMX428(false);
    parts.corrector = new ExposureThreadFX3PixelCorrectorSonyIMX428(3208, 2200, true, false);
    return parts;
}

VexaCameraSonyIMX428::VexaCameraSonyIMX428(void* handle, ILibUSBDevice* device, IFX3Device* fx3,
                                           bool coolingOff, bool variant)
    : VexaCameraSonyIMX428(handle, device, MakeParts(device, fx3), coolingOff, variant)
{}

VexaCameraSonyIMX428::VexaCameraSonyIMX428(void* handle, ILibUSBDevice* device,
                                           const SonyIMXParts& parts, bool coolingOff, bool variant)
    : VexaCameraSonyIMXBase(handle, device, SonyIMX428FirmwareFile::Bytes(),
                            SonyIMX428FirmwareFile::NmrByte(), coolingOff, SensorWidth,
                            SensorHeight, 4.5f, 4.5f, variant ? "OEM 428" : "Marl 428",
                            static_cast<uint16_t>(variant ? 0xDFCC : 0xDFC2), parts.setup,
                            parts.options, parts.fx3, parts.corrector, false)
{}

VexaCameraSonyIMX428::~VexaCameraSonyIMX428()
{
    Teardown();
}

}   // namespace VexaCore
