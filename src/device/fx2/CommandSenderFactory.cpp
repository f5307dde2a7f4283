/*
 * Pairs a setter, which decides the frame layout, with a sender, which decides the transport. Both
 * choices depend on the same camera type and must agree, since the Zelk sender moves 16-bit words
 * and needs the padded Zelk frames.
 */
#include "device/fx2/CommandSenderFactory.h"

#include "device/fx2/CommandSenderStandard.h"
#include "device/fx2/CommandSenderZelk.h"
#include "device/fx2/CommandSetterSonySci.h"
#include "device/fx2/CommandSetterStandard.h"
#include "device/fx2/CommandSetterZelk.h"

namespace VexaCore {

namespace {
// Listed as characters, not as a string literal, so that sizeof gives 3 and no terminating zero
// enters the frame.
constexpr unsigned char kVymPrefix[] = {'V', 'y', 'm'};

ICommandSetter* MakeSetter(VexaCameraType type)
{
    switch (type) {
    case VexaCameraType::CameraTypeZelk: return new CommandSetterZelk();
    case VexaCameraType::CameraTypeBrivo:
    case VexaCameraType::CameraTypeSciCam: return new CommandSetterStandard(nullptr, 0);
    case VexaCameraType::CameraTypeSonySci: return new CommandSetterSonySci();
    default: return new CommandSetterStandard(kVymPrefix, sizeof kVymPrefix);
    }
}
} // namespace

ICommandSender* CommandSenderFactory::Create(IUSBError* usbError, II2CDevice* i2c,
                                             IParDevice* par, IFX2Device* fx2,
                                             VexaCameraType type)
{
    ICommandSetter* setter = MakeSetter(type);
    CommandSenderBase* sender = nullptr;
    if (type == VexaCameraType::CameraTypeZelk)
        sender = new CommandSenderZelk(setter, usbError, par);
    else
        sender = new CommandSenderStandard(setter, usbError, i2c, fx2);
    // The constructors only borrow the setter, and the caller receives just the sender, so
    // ownership must pass before returning.
    sender->AdoptSetter();
    return sender;
}

} // namespace VexaCore
