/*
 * Adds the sensor's own settings to the shared table and links one of them to the exposure thread.
 * A host's write reaches the external-trigger option through the base's lookup; when the value
 * changes, the option calls OnValueChanged, which arms or disarms the trigger. The listener is
 * attached in the constructor once all options exist.
 */
#include "camera/options/CameraSpecificOptionsE2V.h"

#include "camera/options/CameraSpecificOptionsIDs.h"
#include "exposure/threads/IExternalTriggerControl.h"

namespace VexaCore {

namespace {

using Ids = CameraSpecificOptionsIDs;
// The largest 16-bit value, so with a minimum of 0 the range excludes nothing a word can hold.
constexpr uint16_t Full = 65535;

}   // namespace

CameraSpecificOptionsE2V::CameraSpecificOptionsE2V(IFX3Device* device,
                                                   IExternalTriggerControl* trigger)
    : CameraSpecificOptionsBase(device, 0, GainMaximum, 0, OffsetMaximum),
      trigger_(trigger),
      adcSelect_(Ids::E2VADCSelect, 0xA10, device),
      gainABC_(Ids::E2VGainABC, 0xA11, device, 0, 7),
      cdsOffsets_(Ids::E2VCDSOffsets, 0xA12, device, 0, Full),
      resetOffset_(Ids::E2VResetOffset, 0xA13, device, 0, 255),
      dacs_{{
          {Ids::E2VDAC0, 0xA00, device, 0, Full},
          {Ids::E2VDAC1, 0xA01, device, 0, Full},
          {Ids::E2VDAC2, 0xA02, device, 0, Full},
          {Ids::E2VDAC3, 0xA03, device, 0, Full},
          {Ids::E2VDAC4, 0xA04, device, 0, Full},
          {Ids::E2VDAC5, 0xA05, device, 0, Full},
          {Ids::E2VDAC6, 0xA06, device, 0, Full},
          {Ids::E2VDAC7, 0xA07, device, 0, Full},
      }},
      override_(Ids::E2VOverride, 0xA20, device),
      wavePeriod_(Ids::E2VWavePeriod, 0xA21, device, 0, Full),
      voltageReg_(Ids::E2VVoltageReg, 0xA22, device, 0, Full),
      overrideWaveEn_(Ids::E2VOverrideWaveEn, 0xA23, device, 0, Full),
      useExternalTrigger_(Ids::UseExternalTrigger, 0x303, device)
{
    AddOption(GetFX3Version());
    AddOption(GetFPGAVersion());
    AddOption(GetLowPreset());
    AddOption(GetMedPreset());
    AddOption(GetHighPreset());
    AddOption(GetCustomGain());
    AddOption(GetCustomOffset());
    AddOption(GetGainOffsetMode());
    AddOption(GetSensorTemp());
    // The Sony set-up isn't called here, so the lines get no starting values and the window heater
    // is never listed.
    AddDebugIOLines();
    AddOption(&adcSelect_);
    AddOption(&gainABC_);
    AddOption(&cdsOffsets_);
    AddOption(&resetOffset_);
    for (CameraSpecificOptionFX3UShortRange& dac : dacs_)
        AddOption(&dac);
    AddOption(&override_);
    AddOption(&wavePeriod_);
    AddOption(&voltageReg_);
    AddOption(&overrideWaveEn_);
    AddOption(&useExternalTrigger_);

    // Attached after the option has read its value, so a trigger that already reads on at
    // construction doesn't arm the thread; only later changes do.
    useExternalTrigger_.SetListener(this);
    // Low byte first: 200 becomes {0xC8, 0x00} and 0x87AF becomes {0xAF, 0x87}.
    const uint8_t reset[2] = {ResetOffsetAtStart & 0xFF, ResetOffsetAtStart >> 8};
    const uint8_t cds[2] = {CDSOffsetsAtStart & 0xFF, CDSOffsetsAtStart >> 8};
    // Written on the options themselves, not through SetData. The results are dropped, so
    // construction carries on if a write fails.
    resetOffset_.SetDataFrom(reset, sizeof reset);
    cdsOffsets_.SetDataFrom(cds, sizeof cds);
}

void CameraSpecificOptionsE2V::OnValueChanged(bool value)
{
    // Without a trigger control the option can still be written; the change just goes no further.
    if (trigger_ == nullptr)
        return;
    if (value)
        trigger_->ArmExternalTrigger();
    else
        trigger_->DisarmExternalTrigger();
}

}   // namespace VexaCore
