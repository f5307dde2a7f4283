/*
 * Ties a camera to one borrowed libusb device: it builds the bus devices over it, gives interface
 * 0 back on shutdown and suspend, and claims it again on resume. The command chain is installed in
 * two steps, sender first and reader second, because the command device is built from both.
 */
#include "camera/base/VexaCameraLibUSBBase.h"

#include "device/eeprom/EEPDevice.h"
#include "device/fx2/CommandDevice.h"
#include "device/fx2/ICommandSender.h"
#include "device/fx2/ICommandSetter.h"
#include "device/fx2/IDeviceReader.h"
#include "device/usb/ILibUSBDevice.h"

namespace VexaCore {

// fx2_ is declared after i2c_ and par_, so both exist before it takes their addresses.
VexaCameraLibUSBBase::VexaCameraLibUSBBase(void* handle, ILibUSBDevice* device, bool reopenOnResume)
    : VexaCameraBase(handle, nullptr),
      device_(device),
      reopenOnResume_(reopenOnResume),
      spi_(device),
      i2c_(device),
      par_(device),
      fx2_(device, &i2c_, &par_)
{
    InstallEEPDevice(new EEPDevice(&i2c_));
}

VexaCameraLibUSBBase::~VexaCameraLibUSBBase()
{
    // Virtual calls made from here still reach this class's overrides; from the base destructor
    // they no longer would.
    Teardown();
}

void* VexaCameraLibUSBBase::Device()
{
    return device_;
}

VexaUSBDeviceType VexaCameraLibUSBBase::GetDeviceType()
{
    return device_->Type();
}

void VexaCameraLibUSBBase::DoShutdown()
{
    DoBeforeReleaseDevice();
    device_->ReleaseInterface(0);
    device_->Close();
}

void VexaCameraLibUSBBase::DoSuspend()
{
    // Both park their threads without touching the device.
    FilterWheel()->Suspend();
    TemperatureControl()->Suspend();
    device_->ReleaseInterface(0);
    device_->Close();
}

void VexaCameraLibUSBBase::DoResume()
{
    if (reopenOnResume_) {
        device_->Open();
        // libusb refuses to change the configuration while an interface is claimed, so this
        // precedes the claim.
        device_->SetConfiguration(1);
        device_->ClaimInterface(0);
    } else {
        // The registry has already opened the device again.
        device_->ClaimInterface(0);
        // libusb accepts an alternate setting only on an interface that is already claimed.
        device_->SetInterfaceAltSetting(0, 1);
    }
    // Comes last, so that neither thread meets a closed device or an unclaimed interface.
    FilterWheel()->Resume();
    TemperatureControl()->Resume();
}

void VexaCameraLibUSBBase::InstallCommandSender(ICommandSetter* setter, ICommandSender* sender)
{
    OwnObject(setter);
    sender_ = OwnObject(sender);
}

void VexaCameraLibUSBBase::InstallDeviceReader(IDeviceReader* reader)
{
    reader_ = OwnObject(reader);
    // Takes sender_ as it stands now: without an earlier InstallCommandSender the command device
    // would be given a null sender.
    commandDevice_ = OwnObject<ICommandDevice>(new VexaCore::CommandDevice(sender_, reader_));
}

}   // namespace VexaCore
