#pragma once

#include "VexaExport.h"
#include "device/fx2/DeviceReaderBase.h"

namespace VexaCore {

class IParDevice;

// Answers of the Zelk family: the answer bytes packed two to a parallel-bus word. An odd count
// is read as one word more, but only the bytes asked for reach the caller. The parallel-bus
// device is borrowed.
class VEXA_API DeviceReaderZelk : public DeviceReaderBase
{
public:
    DeviceReaderZelk(ICommandSender* sender, IUSBError* usbError, IParDevice* par);

protected:
    int DevRead(unsigned char* buffer, int count) override;

private:
    IParDevice* par_;
};

} // namespace VexaCore
