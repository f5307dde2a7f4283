#pragma once

#include "VexaExport.h"
#include "device/fx2/DeviceReaderBase.h"

namespace VexaCore {

class IParDevice;

// Answers of the I2C-commanded families: one parallel-bus word per answer byte, of which the
// low byte counts. The parallel-bus device is borrowed.
class VEXA_API DeviceReaderStandard : public DeviceReaderBase
{
public:
    DeviceReaderStandard(ICommandSender* sender, IUSBError* usbError, IParDevice* par);

protected:
    int DevRead(unsigned char* buffer, int count) override;

private:
    IParDevice* par_;
};

} // namespace VexaCore
