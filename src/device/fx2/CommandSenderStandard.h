#pragma once

#include "VexaExport.h"
#include "device/fx2/CommandSenderBase.h"

namespace VexaCore {

class IFX2Device;
class II2CDevice;

// Delivers frames as I2C writes to the camera's command port (address 0x40): up to 10 tries,
// 10 ms apart. The I2C and port devices are borrowed.
class VEXA_API CommandSenderStandard : public CommandSenderBase
{
public:
    static constexpr unsigned char CommandAddress = 0x40;

    CommandSenderStandard(ICommandSetter* setter, IUSBError* usbError, II2CDevice* i2c,
                          IFX2Device* fx2);

protected:
    bool DoSendCommand(const ICommand& command) override;

private:
    II2CDevice* i2c_;
    IFX2Device* fx2_;
};

} // namespace VexaCore
