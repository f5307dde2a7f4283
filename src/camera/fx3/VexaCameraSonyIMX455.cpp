/*
 * Assembles the full-frame Sony camera from parts made before its base, whose constructor then
 * starts it. The product ID is more than a label: 0xDFC8 makes the base choose the IMX455 wait
 * policy, pass true to the power-up object, refuse fast exposures and run the wide-register check.
 */
#include "camera/fx3/VexaCameraSonyIMX455.h"

#include "camera/options/CameraSpecificOptionsSonyIMX455.h"
#include "device/fx3/FX3FPGARegisterSetupSonyIMX455.h"
#include "device/images/SonyIMX455FirmwareFile.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX455.h"

namespace VexaCore {

SonyIMXParts VexaCameraSonyIMX455::MakeParts(ILibUSBDevice* device, IFX3Device* fx3)
{
    SonyIMXParts parts;
    parts.fx3 = DeviceFor(device, fx3);
    // The local pointer keeps the concrete type for the register set-up below, as parts.options
    // has only the base type. The option set therefore has to exist before the set-up.
    auto* options = new CameraSpecificOptionsSonyIMX455(parts.fx3, 4030, false);
    parts.options = options;
    parts.setup = new FX3FPGARegisterSetupSonyIMX455(options);
    parts.corrector = new ExposureThreadFX3PixelCorrectorSonyIMX455(9568, 6380, true, false);
    return parts;
}

VexaCameraSonyIMX455::VexaCameraSonyIMX455(void* handle, ILibUSBDevice* device, IFX3Device* fx3,
                                           bool coolingOff)
    : VexaCameraSonyIMX455(handle, device, MakeParts(device, fx3), coolingOff)
{}

VexaCameraSonyIMX455::VexaCameraSonyIMX455(void* handle, ILibUSBDevice* device,
                                           const SonyIMXParts& parts, bool coolingOff)
    : VexaCameraSonyIMXBase(handle, device, SonyIMX455FirmwareFile::Bytes(),
                            SonyIMX455FirmwareFile::NmrByte(), coolingOff, SensorWidth,
                            SensorHeight, 3.76f, 3.76f, "IMX455 Full Frame", 0xDFC8, parts.setup,
                            parts.options, parts.fx3, parts.corrector, false)
{}

VexaCameraSonyIMX455::~VexaCameraSonyIMX455()
{
    Teardown();
}

}   // namespace VexaCore
