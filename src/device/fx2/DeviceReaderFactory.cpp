/*
 * Chooses the reader that matches how the camera packs its answers on the parallel bus; both kinds
 * share the recovery in DeviceReaderBase.
 */
#include "device/fx2/DeviceReaderFactory.h"

#include "device/fx2/DeviceReaderStandard.h"
#include "device/fx2/DeviceReaderZelk.h"

namespace VexaCore {

IDeviceReader* DeviceReaderFactory::Create(VexaCameraType type, ICommandSender* sender,
                                           IUSBError* usbError, IParDevice* par)
{
    if (type == VexaCameraType::CameraTypeZelk)
        return new DeviceReaderZelk(sender, usbError, par);
    return new DeviceReaderStandard(sender, usbError, par);
}

} // namespace VexaCore
