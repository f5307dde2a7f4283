/*
 * Sends each frame over the parallel bus and leaves recovery to the base class once the tries are
 * used up.
 */
#include "device/fx2/CommandSenderZelk.h"

#include "device/fx2/CommandDelivery.h"
#include "device/fx2/ICommand.h"
#include "device/fx2/IParDevice.h"

namespace VexaCore {

CommandSenderZelk::CommandSenderZelk(ICommandSetter* setter, IUSBError* usbError,
                                     IParDevice* par)
    : CommandSenderBase(setter, usbError), par_(par)
{
}

bool CommandSenderZelk::DoSendCommand(const ICommand& command)
{
    // Out counts words, not bytes: an 8-byte frame goes out as 4.
    const auto words = static_cast<unsigned int>(command.GetDataLength() / 2);
    return CommandDelivery::Try([&] { return par_->Out(command.GetData(), words, true); });
}

} // namespace VexaCore
