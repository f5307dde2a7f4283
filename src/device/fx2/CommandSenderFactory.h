#pragma once

#include "device/VexaCameraType.h"
#include "VexaExport.h"

namespace VexaCore {

class ICommandSender;
class IFX2Device;
class II2CDevice;
class IParDevice;
class IUSBError;

// Builds a camera family's command sender with a new setter of that family: Zelk sends on the
// parallel bus; Vym ("Vym" prefix, also every unlisted type), Brivo and SciCam (no prefix) and
// SonySci ("CMD" prefix) write to the I2C command port. The caller owns the sender, which owns
// its setter. The devices and the IUSBError are borrowed by the sender.
class VEXA_API CommandSenderFactory
{
public:
    static ICommandSender* Create(IUSBError* usbError, II2CDevice* i2c, IParDevice* par,
                                  IFX2Device* fx2, VexaCameraType type);
};

} // namespace VexaCore
