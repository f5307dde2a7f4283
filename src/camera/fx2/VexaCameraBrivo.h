#pragma once

#include "VexaExport.h"
#include "camera/fx2/VexaCameraFX2Base.h"
#include "device/fx2/BrivoConfig.h"
#include "device/fx2/KvDevice.h"

namespace VexaCore {

class ADCControlBrivo;
class IBlackLevelControl;
class IPostProcessor;
class IPreviewControl;

// The Brivo family: no controller start-up exchange; the sensor electronics take register
// writes over SPI (the KvDevice, chip select 1) and the information block lives in the camera
// EEPROM. The constructor settles the bus, sets the pins up, reads the block and builds the
// parts; it has no step that can fail, so IsInit ends true. Owns its parts (see
// VexaCameraBase); the register device and the configuration bits are held here by value and
// borrowed by the sensor commands, guiding, ADC and exposure control, so the destructor tears
// the camera down first.
//
// The bus settle waits for port 0 pin 6 to read high, draining the I2C command port between
// reads; both waits are bounded ("Brivo: Bus Not Settled"), so a dead bridge cannot hold the
// constructor, or a recovery inside the lock of its failed transfer, for ever.
//
// Recovery (the sender's and reader's hook, on their thread, inside the lock it holds): the
// settle, the parallel mode for the current read-out, the pin set-up and a drain; it always
// lets the transfer be repeated.
class VEXA_API VexaCameraBrivo : public VexaCameraFX2Base
{
public:
    static constexpr int SettleBytesPerRound = 1024;
    static constexpr int SettleRounds = 100;
    // The information block's start in the EEPROM, and how much of it is ever read.
    static constexpr int BlockAddress = 42;
    static constexpr int BlockLimit = 256;

    VexaCameraBrivo(void* handle, ILibUSBDevice* device);
    ~VexaCameraBrivo() override;

protected:
    bool DoUSBRecoverFromError(bool force) override;

private:
    void SettleBus();
    void SetUpPins();
    void ReadInformationBlock();
    void SetFixedDetails();
    void BuildParts();

    KvDevice kv_;
    BrivoConfig config_;
    ADCControlBrivo* adc_ = nullptr;
    IBlackLevelControl* blackLevel_ = nullptr;
    IPostProcessor* postProcessor_ = nullptr;
    IPreviewControl* preview_ = nullptr;
    int capabilities_ = 0;
};

}   // namespace VexaCore
