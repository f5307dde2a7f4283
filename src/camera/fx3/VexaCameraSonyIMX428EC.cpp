/*
 * Assembles the EC camera from parts made before its Sony base, then adjusts the exposure thread
 * that the base has started. It differs from the plain IMX428 in the bitstream, the true argument
 * of the register set-up and the checksum setting. Its product ID matches no case of the base's
 * register check, so no sensor registers are read back.
 */
#include "camera/fx3/VexaCameraSonyIMX428EC.h"

#include "camera/options/CameraSpecificOptionsSonyIMX428.h"
#include "device/fx3/FX3FPGARegisterSetupSonyIMX428.h"
#include "device/images/SonyIMX428ECFirmwareFile.h"
#include "exposure/fx3/ExposureThreadFX3.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX428.h"

namespace VexaCore {

SonyIMXParts VexaCameraSonyIMX428EC::MakeParts(ILibUSBDevice* device, IFX3Device* fx3)
{
    SonyIMXParts parts;
    parts.fx3 = DeviceFor(device, fx3);
    auto* options = new CameraSpecificOptionsSonyIMX428(parts.fx3, 24, false);
    parts.options = options;
    parts.setup = new FX3FPGARegisterSetupSonyIMX428(true);
    parts.corrector = new ExposureThreadFX3PixelCorrectorSonyIMX428(3208, 2200, true, false);
    return parts;
}

VexaCameraSonyIMX428EC::VexaCameraSonyIMX428EC(void* handle, ILibUSBDevice* device, IFX3Device* fx3,
                                               bool coolingOff)
    : VexaCameraSonyIMX428EC(handle, device, MakeParts(device, fx3), coolingOff)
{}

VexaCameraSonyIMX428EC::VexaCameraSonyIMX428EC(void* handle, ILibUSBDevice* device,
                                               const SonyIMXParts& parts, bool coolingOff)
    : VexaCameraSonyIMXBase(handle, device, SonyIMX428ECFirmwareFile::Bytes(),
                            SonyIMX428ECFirmwareFile::NmrByte(), coolingOff, SensorWidth,
                            SensorHeight, 4.5f, 4.5f, "Marl 428 EC", 0xDFC7, parts.setup,
                            parts.options, parts.fx3, parts.corrector, false)
{
    // The base constructor returns normally even when the start-up stopped early, and then there
    // may be no thread. The setting is made here, before the constructor finishes, so it is in
    // place before a caller can request an exposure.
    if (Fx3Thread() != nullptr)
        Fx3Thread()->SetInsertChecksum(false);
}

VexaCameraSonyIMX428EC::~VexaCameraSonyIMX428EC()
{
    Teardown();
}

}   // namespace VexaCore
