#pragma once

#include "VexaExport.h"
#include "device/fx2/CommandSenderBase.h"

namespace VexaCore {

class IParDevice;

// Delivers frames as 16-bit words on the parallel bus, each write committed with a
// confirmation: up to 10 tries, 10 ms apart. A last odd byte is not sent. The parallel-bus
// device is borrowed.
class VEXA_API CommandSenderZelk : public CommandSenderBase
{
public:
    CommandSenderZelk(ICommandSetter* setter, IUSBError* usbError, IParDevice* par);

protected:
    bool DoSendCommand(const ICommand& command) override;

private:
    IParDevice* par_;
};

} // namespace VexaCore
