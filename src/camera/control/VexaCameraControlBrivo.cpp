/*
 * Drives the sensor through register writes: a step reads the shared configuration, ORs its mode
 * bits into that one write, and adds a clear or time value where it needs one. Only the amplifier
 * bit is stored back in the configuration; mode bits are never kept. Cleaning up after a cancel
 * writes no register and lowers an FX2 pin instead.
 */
#include "camera/control/VexaCameraControlBrivo.h"

#include "core/threading/ThreadSleeper.h"
#include "device/fx2/IBrivoConfig.h"
#include "device/fx2/IFX2Device.h"
#include "device/fx2/IKvDevice.h"
#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaCore {

VexaCameraControlBrivo::VexaCameraControlBrivo(IVexaCameraDetails* details, ICameraIO* io,
                                               IKvDevice* kv, IBrivoConfig* config, IFX2Device* fx2)
    : VexaCameraControlBase(details, io), kv_(kv), config_(config), fx2_(fx2)
{}

int VexaCameraControlBrivo::Config() const
{
    return config_->GetValue();
}

// The dark flag makes no difference here. With a configuration of 0x20, register 2 gets 0x220 and
// then 0x620.
void VexaCameraControlBrivo::DoClearCCD(bool)
{
    kv_->SPIWrite(ConfigRegister, Config() | 0x200);
    kv_->SPIWrite(ClearRegister, 0);
    kv_->SPIWrite(ConfigRegister, Config() | 0x600);
    kv_->SPIWrite(TimeRegister, 0);
}

void VexaCameraControlBrivo::DoClearVReg()
{
    kv_->SPIWrite(ConfigRegister, Config() | 0x400);
}

void VexaCameraControlBrivo::DoEnableAmplifier(bool on)
{
    // The shared value changes before the write, so this write and later ones built from Config()
    // carry the new amplifier state.
    if (on)
        config_->OrEquals(AmplifierBit);
    else
        config_->AndEquals(~AmplifierBit);
    kv_->SPIWrite(ConfigRegister, Config());
}

bool VexaCameraControlBrivo::DoSendReadCCD(const ReadCCDDetails& details)
{
    const IVexaCameraExposureDetails* e = details.GetExposureDetails();
    // Must precede the Config() calls below, or the mode word could go out without the amplifier
    // bit.
    config_->OrEquals(AmplifierBit);
    const int preview = e->GetIsPreview() ? 0x10 : 0;
    bool sent;
    int value;
    if (e->GetIsContinuousExposure()) {
        // With a configuration of 0, a continuous preview writes 0xB0 here.
        sent = kv_->SPIWrite(ConfigRegister, Config() | 0x80 | preview);
        value = ContinuousTime;
    } else if (details.GetExposureTime() == 0.0f) {
        // The float itself, not its truncation: a time below 1 ms is still a timed exposure.
        sent = kv_->SPIWrite(ConfigRegister, Config() | 0x480 | preview);
        // GetDelayMs gives 0 for a zero time, so this is the wait such a read-out gets, and it
        // falls between the two writes.
        ThreadSleeper::SleepMS(ZeroTimeWaitMs);
        value = ZeroTimeValue;
    } else {
        // A preview drops 0x400 from the mode bits and adds 0x10.
        sent = kv_->SPIWrite(ConfigRegister, preview != 0 ? Config() | 0x390 : Config() | 0x780);
        // Stays in the exposure's own unit; a time of 0.5 writes 0.
        value = details.GetTruncatedTime();
    }
    kv_->SPIWrite(TimeRegister, value);
    return sent;
}

void VexaCameraControlBrivo::DoCleanUpAfterCancel()
{
    fx2_->SetBit(CancelPin, false);
}

}   // namespace VexaCore
