#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "VexaExport.h"
#include "camera/options/CameraSpecificOptionFX3Bool.h"
#include "camera/options/CameraSpecificOptionFX3DebugIOLine.h"
#include "camera/options/CameraSpecificOptionFX3GainOffsetPreset.h"
#include "camera/options/CameraSpecificOptionFX3UShort.h"
#include "camera/options/CameraSpecificOptionFX3UShortRange.h"
#include "camera/options/CameraSpecificOptionFX3Version.h"
#include "camera/options/ICameraSpecificOptions.h"
#include "core/containers/VexaList.h"

namespace VexaCore {

class IFX3Device;

// The option table of an FX3 camera: every option that some FX3 model offers, kept by the
// bridge firmware under its value code. All of them are made in the constructor, in a fixed
// order, and each (but the debug lines) reads its value from the bridge as it is made: the two
// version reads of 0xC2 and their log lines come first. The base lists none; each model's
// constructor lists what the model offers, in the order hosts see. The list is fixed once the
// model's constructor has ended, so lookups take no lock.
//
// Lookups walk the list and take the first option of the id. GetOptionValue reads the option's
// first value as a flag: its low byte is not 0 (a bool, a 16-bit value, a range's minimum, a
// preset's has-value, a version's major number; a debug line's last value set).
//
// Threads: option calls run on the facade's thread under the camera lock; the FX3 exposure
// thread, the E2V wait policy and the IMX455 register set-up read values at the same time,
// which the options keep as relaxed atomics. No camera I/O lock is taken: the FX3 device's own
// lock serialises the bridge requests. The device is borrowed from the camera, which owns the
// table (and deletes it through IDisposable) and outlives it.
class VEXA_API CameraSpecificOptionsBase : public ICameraSpecificOptions
{
public:
    static constexpr int NmrDebugIOLines = 4;

    CameraSpecificOptionsBase(IFX3Device* device, uint16_t gainMinimum, uint16_t gainMaximum,
                              uint16_t offsetMinimum, uint16_t offsetMaximum);
    CameraSpecificOptionsBase(const CameraSpecificOptionsBase&) = delete;
    CameraSpecificOptionsBase& operator=(const CameraSpecificOptionsBase&) = delete;

    bool HasCameraSpecificOption(uint16_t id) override;
    int GetData(uint16_t id, uint8_t* buffer, int length, int& outLength) override;
    int SetData(uint16_t id, const uint8_t* buffer, int length) override;
    bool GetOptionValue(uint16_t id, bool& value) override;

    // Reads the FPGA version again (after the FPGA was configured): true when the block came,
    // and then "SonyIMX Version FPGA: %d.%d.%d" is logged.
    bool ReloadFPGAVersion();

protected:
    IFX3Device* GetDevice() const { return device_; }
    // The listed options, in order (borrowed).
    const IVexaList<ICameraSpecificOption*>& GetOptions() const { return options_; }

    CameraSpecificOptionFX3Version* GetFX3Version() { return &fx3Version_; }
    CameraSpecificOptionFX3Version* GetFPGAVersion() { return &fpgaVersion_; }
    CameraSpecificOptionFX3GainOffsetPreset* GetLowPreset() { return &lowPreset_; }
    CameraSpecificOptionFX3GainOffsetPreset* GetMedPreset() { return &medPreset_; }
    CameraSpecificOptionFX3GainOffsetPreset* GetHighPreset() { return &highPreset_; }
    CameraSpecificOptionFX3UShortRange* GetCustomGain() { return &customGain_; }
    const CameraSpecificOptionFX3UShortRange* GetCustomGain() const { return &customGain_; }
    CameraSpecificOptionFX3UShortRange* GetCustomOffset() { return &customOffset_; }
    CameraSpecificOptionFX3UShort* GetGainOffsetMode() { return &gainOffsetMode_; }
    CameraSpecificOptionFX3Bool* GetEvenIllumination() { return &evenIllumination_; }
    CameraSpecificOptionFX3Bool* GetPadData() { return &padData_; }
    // Null until the model made one.
    CameraSpecificOptionFX3UShort* GetExposureSpeed() { return exposureSpeed_.get(); }
    CameraSpecificOptionFX3UShort* GetBitSendMode() { return &bitSendMode_; }
    CameraSpecificOptionFX3Bool* GetPowerSaveDuringLongExposure()
    {
        return &powerSaveDuringLongExposure_;
    }
    CameraSpecificOptionFX3UShort* GetSensorTemp() { return &sensorTemp_; }
    CameraSpecificOptionFX3Bool* GetWindowHeater() { return &windowHeater_; }
    // index 0 to 3.
    CameraSpecificOptionFX3DebugIOLine* GetDebugIOLine(int index)
    {
        return &debugIOLines_.at(static_cast<size_t>(index));
    }
    CameraSpecificOptionFX3UShort* GetSupplyMode() { return &supplyMode_; }
    CameraSpecificOptionFX3UShortRange* GetStartExposureDelay() { return &startExposureDelay_; }
    CameraSpecificOptionFX3UShortRange* GetEndExposureDelay() { return &endExposureDelay_; }

    // Makes the exposure-speed option (id 14, value code 0x512), which reads its value now; the
    // table owns it. The IMX455 kind sends any value of 2 or more as 1. Call once, from a
    // model's constructor; it is not listed until the model adds it.
    CameraSpecificOptionFX3UShort* MakeExposureSpeed(bool imx455Kind);

    // Lists an option (borrowed: a member of the table), after those listed so far. Only
    // during construction.
    void AddOption(ICameraSpecificOption* option);
    // The four debug lines, in order.
    void AddDebugIOLines();

    // The end of the Sony IMX set-up, shared by those models: the debug lines show 4, 5, 6
    // and 7; the window heater is listed when the flag of value code 0x607 reads 1; and an
    // exposure speed that reads not 0 is written to 0 and then back to its low byte.
    void FinishSonyIMXSetUp();

private:
    ICameraSpecificOption* Find(uint16_t id) const;

    // The listed options, in the order hosts see them; the entries are borrowed members.
    VexaList<ICameraSpecificOption*> options_;
    IFX3Device* device_;
    // Made in this order (the order of their bridge reads).
    CameraSpecificOptionFX3Version fx3Version_;
    CameraSpecificOptionFX3Version fpgaVersion_;
    CameraSpecificOptionFX3GainOffsetPreset lowPreset_;
    CameraSpecificOptionFX3GainOffsetPreset medPreset_;
    CameraSpecificOptionFX3GainOffsetPreset highPreset_;
    CameraSpecificOptionFX3UShortRange customGain_;
    CameraSpecificOptionFX3UShortRange customOffset_;
    CameraSpecificOptionFX3UShort gainOffsetMode_;
    CameraSpecificOptionFX3Bool evenIllumination_;
    CameraSpecificOptionFX3Bool padData_;
    CameraSpecificOptionFX3UShort bitSendMode_;
    CameraSpecificOptionFX3Bool powerSaveDuringLongExposure_;
    CameraSpecificOptionFX3UShort sensorTemp_;
    CameraSpecificOptionFX3Bool windowHeater_;
    std::array<CameraSpecificOptionFX3DebugIOLine, NmrDebugIOLines> debugIOLines_;
    CameraSpecificOptionFX3UShort supplyMode_;
    CameraSpecificOptionFX3UShortRange startExposureDelay_;
    CameraSpecificOptionFX3UShortRange endExposureDelay_;
    std::unique_ptr<CameraSpecificOptionFX3UShort> exposureSpeed_;
};

}   // namespace VexaCore
