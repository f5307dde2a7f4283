/*
 * Assembles a 1920 x 1200 Sony camera by making its parts first and handing them to the Sony base,
 * whose constructor runs the whole start-up. The public constructor calls MakeParts and delegates
 * to the private one, so that a single SonyIMXParts value can supply several base arguments. The
 * variant flag must reach the option set, the corrector and the base alike, since each adapts to
 * it separately.
 */
#include "camera/fx3/VexaCameraSonyIMX249.h"

#include "camera/options/CameraSpecificOptionsSonyIMX428.h"
#include "device/fx3/FX3FPGARegisterSetupSonyIMX249.h"
#include "device/images/SonyIMX428FirmwareFile.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX428.h"

namespace VexaCore {

SonyIMXParts VexaCameraSonyIMX249::MakeParts(ILibUSBDevice* device, IFX3Device* fx3, bool variant)
{
    SonyIMXParts parts;
    parts.fx3 = DeviceFor(device, fx3);
    auto* options = new CameraSpecificOptionsSonyIMX428(parts.fx3, 24, variant);
    parts.options = options;
    parts.setup = new FX3FPGARegisterSetupSonyIMX249();
    // Takes the full sensor size even for the half variant, because the base keeps the readout at
    // 1920 x 1200 and halves only the reported details.
    parts.corrector = new ExposureThreadFX3PixelCorrectorSonyIMX428(1920, 1200, false, variant);
    return parts;
}

VexaCameraSonyIMX249::VexaCameraSonyIMX249(void* handle, ILibUSBDevice* device, IFX3Device* fx3,
                                           bool coolingOff, bool variant)
    : VexaCameraSonyIMX249(handle, device, MakeParts(device, fx3, variant), coolingOff, variant)
{}

VexaCameraSonyIMX249::VexaCameraSonyIMX249(void* handle, ILibUSBDevice* device,
                                           const SonyIMXParts& parts, bool coolingOff, bool variant)
    : VexaCameraSonyIMXBase(handle, device, SonyIMX428FirmwareFile::Bytes(),
                            SonyIMX428FirmwareFile::NmrByte(), coolingOff, SensorWidth,
                            SensorHeight, 5.86f, 5.86f, variant ? "Marl 249 Half" : "Marl 249",
                            static_cast<uint16_t>(variant ? 0xDFCB : 0xDFC4), parts.setup,
                            parts.options, parts.fx3, parts.corrector, variant)
{}

VexaCameraSonyIMX249::~VexaCameraSonyIMX249()
{
    Teardown();
}

}   // namespace VexaCore
