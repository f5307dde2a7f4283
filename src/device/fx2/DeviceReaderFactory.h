#pragma once

#include "device/VexaCameraType.h"
#include "VexaExport.h"

namespace VexaCore {

class ICommandSender;
class IDeviceReader;
class IParDevice;
class IUSBError;

// Builds a camera family's answer reader: the Zelk reader for Zelk cameras, the standard reader
// for every other type. The caller owns the reader; the sender, IUSBError and parallel-bus
// device are borrowed by it.
class VEXA_API DeviceReaderFactory
{
public:
    static IDeviceReader* Create(VexaCameraType type, ICommandSender* sender, IUSBError* usbError,
                                 IParDevice* par);
};

} // namespace VexaCore
