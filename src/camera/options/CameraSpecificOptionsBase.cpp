/*
 * Builds a camera's options and routes a host's id to the listed option, whose own virtual methods
 * check and move the data. Being made and being listed are separate: an option that no model
 * passes to AddOption still exists, but no id reaches it. Model constructors list their options
 * first and call FinishSonyIMXSetUp last, because that step writes through the same lookup as a
 * host.
 */
#include "camera/options/CameraSpecificOptionsBase.h"

#include "camera/controls/ControlResult.h"
#include "camera/options/CameraSpecificOptionFX3UShort455.h"
#include "camera/options/CameraSpecificOptionsIDs.h"
#include "device/fx3/IFX3Device.h"

namespace VexaCore {

namespace {

using Ids = CameraSpecificOptionsIDs;
using Half = CameraSpecificOptionFX3Version::Half;

constexpr uint16_t ExposureSpeedCode = 0x512;
// Tells whether a heater is present; the heater's own value is kept under 0x608.
constexpr uint16_t WindowHeaterFlagCode = 0x607;
constexpr uint16_t DelayMinimum = 1;
constexpr uint16_t DelayMaximum = 65535;
constexpr uint16_t DebugLineValues[CameraSpecificOptionsBase::NmrDebugIOLines] = {4, 5, 6, 7};

// The option's first value, as GetOptionValue reads it.
bool FirstValueOf(ICameraSpecificOption* option)
{
    if (auto* o = dynamic_cast<ICameraSpecificOptionBool*>(option))
        return o->GetValue();
    // Only the low byte counts, so 0x0100 reads as false and 0x0101 as true.
    if (auto* o = dynamic_cast<ICameraSpecificOptionUShort*>(option))
        return (o->GetValue() & 0xFF) != 0;
    // The minimum decides, not the current value, so changing the setting within its range doesn't
    // change this answer.
    if (auto* o = dynamic_cast<ICameraSpecificOptionUShortRange*>(option))
        return (o->GetMin() & 0xFF) != 0;
    if (auto* o = dynamic_cast<ICameraSpecificOptionGainOffsetPreset*>(option))
        return o->HasValue();
    if (auto* o = dynamic_cast<ICameraSpecificOptionVersion*>(option))
        return (o->GetMajor() & 0xFF) != 0;
    // A debug line has no value to read: it answers what it was last set to show.
    if (auto* o = dynamic_cast<CameraSpecificOptionFX3DebugIOLine*>(option))
        return (o->GetLastValue() & 0xFF) != 0;
    // An option of another kind reads as false, though GetOptionValue still reports it as found.
    return false;
}

}   // namespace

// C++ initialises members in the order of their declaration, not of this list. Keep the two alike,
// since moving a member in the class moves its bridge read. Exposure speed is absent here and
// stays null until MakeExposureSpeed.
CameraSpecificOptionsBase::CameraSpecificOptionsBase(IFX3Device* device, uint16_t gainMinimum,
                                                     uint16_t gainMaximum, uint16_t offsetMinimum,
                                                     uint16_t offsetMaximum)
    : device_(device),
      fx3Version_(Ids::FX3Version, device, Half::Bridge),
      fpgaVersion_(Ids::FPGAVersion, device, Half::FPGA),
      lowPreset_(Ids::GOPresetLow, 0x502, device),
      medPreset_(Ids::GOPresetMed, 0x503, device),
      highPreset_(Ids::GOPresetHigh, 0x504, device),
      customGain_(Ids::GOCustomGain, 0x505, device, gainMinimum, gainMaximum),
      customOffset_(Ids::GOCustomOffset, 0x506, device, offsetMinimum, offsetMaximum),
      gainOffsetMode_(Ids::GOPresetMode, 0x501, device),
      evenIllumination_(Ids::EvenIllumination, 0x510, device),
      padData_(Ids::PadData, 0x511, device),
      bitSendMode_(Ids::BitSendMode, 0x513, device),
      powerSaveDuringLongExposure_(Ids::PowerSaveDuringLongExposure, 0x522, device),
      sensorTemp_(Ids::SensorTemp, 0x606, device),
      windowHeater_(Ids::WindowHeater, 0x608, device),
      debugIOLines_{{
          {Ids::DebugIOLine0, 0x801, 0x811, device},
          {Ids::DebugIOLine1, 0x802, 0x812, device},
          {Ids::DebugIOLine2, 0x803, 0x813, device},
          {Ids::DebugIOLine3, 0x804, 0x814, device},
      }},
      supplyMode_(Ids::SonyIMXA3V3SupplyMode, 0x901, device),
      startExposureDelay_(Ids::SonyIMXA3V3StartExposureDelay, 0x902, device, DelayMinimum,
                          DelayMaximum),
      endExposureDelay_(Ids::SonyIMXA3V3EndExposureDelay, 0x903, device, DelayMinimum, DelayMaximum)
{}

// Null means not listed, which includes options that were made but left out by the model. The
// pointer belongs to the table.
ICameraSpecificOption* CameraSpecificOptionsBase::Find(uint16_t id) const
{
    for (int i = 0; i < options_.Count(); ++i)
        if (options_.Get(i)->GetID() == id)
            return options_.Get(i);
    return nullptr;
}

bool CameraSpecificOptionsBase::HasCameraSpecificOption(uint16_t id)
{
    return Find(id) != nullptr;
}

int CameraSpecificOptionsBase::GetData(uint16_t id, uint8_t* buffer, int length, int& outLength)
{
    // Cleared before the lookup, so an unknown id reports no bytes.
    outLength = 0;
    ICameraSpecificOption* option = Find(id);
    return option != nullptr ? option->GetDataFrom(buffer, length, outLength)
                             : ControlResult::BadArgument;
}

int CameraSpecificOptionsBase::SetData(uint16_t id, const uint8_t* buffer, int length)
{
    ICameraSpecificOption* option = Find(id);
    return option != nullptr ? option->SetDataFrom(buffer, length) : ControlResult::BadArgument;
}

bool CameraSpecificOptionsBase::GetOptionValue(uint16_t id, bool& value)
{
    ICameraSpecificOption* option = Find(id);
    // Value is false both for an unknown id and for an option that reads false; the return value
    // tells the two apart.
    value = option != nullptr && FirstValueOf(option);
    return option != nullptr;
}

bool CameraSpecificOptionsBase::ReloadFPGAVersion()
{
    return fpgaVersion_.Reload();
}

// Replacing an earlier option deletes it, and a pointer already in the list would then dangle,
// hence the single call.
CameraSpecificOptionFX3UShort* CameraSpecificOptionsBase::MakeExposureSpeed(bool imx455Kind)
{
    if (imx455Kind)
        exposureSpeed_ = std::make_unique<CameraSpecificOptionFX3UShort455>(
            Ids::ExposureSpeed, ExposureSpeedCode, device_);
    else
        exposureSpeed_ = std::make_unique<CameraSpecificOptionFX3UShort>(
            Ids::ExposureSpeed, ExposureSpeedCode, device_);
    return exposureSpeed_.get();
}

void CameraSpecificOptionsBase::AddOption(ICameraSpecificOption* option)
{
    // Duplicates aren't checked: a second option with the same id would be listed, but Find would
    // stop at the first.
    options_.Add(option);
}

void CameraSpecificOptionsBase::AddDebugIOLines()
{
    // Iterates by reference, because the list keeps the address and a loop copy would be gone
    // after each pass.
    for (CameraSpecificOptionFX3DebugIOLine& line : debugIOLines_)
        AddOption(&line);
}

void CameraSpecificOptionsBase::FinishSonyIMXSetUp()
{
    // Set directly on the members, so this works whether or not the lines are listed.
    for (int i = 0; i < NmrDebugIOLines; ++i)
        debugIOLines_[static_cast<size_t>(i)].SetValue(DebugLineValues[i]);

    // Starts as false and the call's result isn't used, so a request that leaves the flag alone
    // lists no heater. A heater goes after all options listed so far.
    bool heater = false;
    device_->GetFlag(WindowHeaterFlagCode, heater);
    if (heater)
        AddOption(&windowHeater_);

    // A speed that reads not 0 is written as 0 and then as its own low byte, through the
    // table as a host would write it. A one-byte block would be refused, so each is a word.
    if (exposureSpeed_ != nullptr && exposureSpeed_->GetValue() != 0) {
        // Taken before the zero is written, since the option may hold 0 afterwards. For 0x0103,
        // speed is 3 and the block sent back is {3, 0}, low byte first.
        const uint8_t speed = static_cast<uint8_t>(exposureSpeed_->GetValue() & 0xFF);
        const uint8_t zero[2] = {0, 0};
        const uint8_t back[2] = {speed, 0};
        // Goes through Find, so an exposure speed that isn't listed yet would be refused and
        // neither write would reach it.
        SetData(Ids::ExposureSpeed, zero, sizeof zero);
        SetData(Ids::ExposureSpeed, back, sizeof back);
    }
}

}   // namespace VexaCore
