#pragma once

#include "VexaExport.h"
#include "camera/base/VexaCameraBase.h"
#include "device/fx2/FX2Device.h"
#include "device/fx2/I2CDevice.h"
#include "device/fx2/ParDevice.h"
#include "device/fx2/SPIDevice.h"

namespace VexaCore {

class ICommandDevice;
class ICommandSender;
class ICommandSetter;
class IDeviceReader;
class ILibUSBDevice;

// What every camera on a libusb device shares: the device (borrowed from the registry, which
// opened it and outlives the camera), the FX2 bridge's SPI, I2C, parallel (500 ms time-out) and
// port devices over it, held by value, the FX2 command chain once a family installs it, and an
// EEPROM device at I2C address 0x51 in the EEPROM slot (owned).
//
// Shutting down releases interface 0 and closes the device (after DoBeforeReleaseDevice);
// suspending parks the wheel and the cooler, then does the same. Resuming either reopens the
// device itself (reopen-on-resume) or claims it again on the device the registry reopened, then
// lets the wheel and the cooler run again. The exposure thread is left alone by both.
//
// The parts borrow the devices held here, so the destructor tears the camera down first.
class VEXA_API VexaCameraLibUSBBase : public VexaCameraBase
{
public:
    VexaCameraLibUSBBase(void* handle, ILibUSBDevice* device, bool reopenOnResume);
    ~VexaCameraLibUSBBase() override;

    void* Device() override;
    VexaUSBDeviceType GetDeviceType() override;

protected:
    void DoShutdown() override;
    void DoSuspend() override;
    void DoResume() override;
    // Runs before the device is released at shut-down; nothing in any family.
    virtual void DoBeforeReleaseDevice() {}

    // Owns the setter and its sender, and makes the sender the camera's.
    void InstallCommandSender(ICommandSetter* setter, ICommandSender* sender);
    // Owns the reader and makes the command device over the sender and it (owned too).
    void InstallDeviceReader(IDeviceReader* reader);

    ILibUSBDevice* LibUSBDevice() const { return device_; }
    SPIDevice& Spi() { return spi_; }
    I2CDevice& I2C() { return i2c_; }
    ParDevice& Par() { return par_; }
    FX2Device& Fx2() { return fx2_; }
    ICommandSender* Sender() const { return sender_; }
    IDeviceReader* Reader() const { return reader_; }
    ICommandDevice* CommandDevice() const { return commandDevice_; }

private:
    ILibUSBDevice* device_;
    bool reopenOnResume_;
    SPIDevice spi_;
    I2CDevice i2c_;
    ParDevice par_;
    FX2Device fx2_;
    ICommandSender* sender_ = nullptr;
    IDeviceReader* reader_ = nullptr;
    ICommandDevice* commandDevice_ = nullptr;
};

}   // namespace VexaCore
