/*
 * Sends each frame as a single I2C write, repeated whole when it fails. Only when CommandDelivery
 * runs out of tries does the base class see false and start its recovery.
 */
#include "device/fx2/CommandSenderStandard.h"

#include "device/fx2/CommandDelivery.h"
#include "device/fx2/ICommand.h"
#include "device/fx2/II2CDevice.h"

namespace VexaCore {

namespace {
// Passed to each write anew, not shared among the tries.
constexpr int kWriteTimeoutMs = 60000;
}

CommandSenderStandard::CommandSenderStandard(ICommandSetter* setter, IUSBError* usbError,
                                             II2CDevice* i2c, IFX2Device* fx2)
    : CommandSenderBase(setter, usbError), i2c_(i2c), fx2_(fx2)
{
}

bool CommandSenderStandard::DoSendCommand(const ICommand& command)
{
    return CommandDelivery::Try([&] {
        return i2c_->WriteBytes(CommandAddress, command.GetDataLength(), command.GetData(),
                                kWriteTimeoutMs);
    });
}

} // namespace VexaCore
