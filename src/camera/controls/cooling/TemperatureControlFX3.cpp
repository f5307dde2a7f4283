#include "camera/controls/cooling/TemperatureControlFX3.h"

#include <cstdint>

#include "camera/controls/ControlResult.h"
#include "device/fx3/IFX3Device.h"

namespace VexaCore {

namespace {
constexpr int HundredthsSensor = 3;   // readings in hundredths already
constexpr int MaximumLevel = 100;
}   // namespace

TemperatureControlFX3::TemperatureControlFX3(ICameraIO* io, IFX3Device* fx3)
    : TemperatureControlBase(io), fx3_(fx3)
{
    InitialiseCooling(1, HundredthsSensor, static_cast<int16_t>(ReadValue(FlagsCode)), 0,
                      MaximumLevel);
}

TemperatureControlFX3::~TemperatureControlFX3()
{
    StopAndJoin();
}

int TemperatureControlFX3::ReadValue(uint16_t code)
{
    uint16_t value = 0;
    return fx3_->GetValue(code, value) ? value : 0;
}

void TemperatureControlFX3::DoUpdate()
{
    const int flags = static_cast<int16_t>(ReadValue(FlagsCode));
    const int level = ReadValue(LevelCode);
    StoreCoolingState(flags, level, setPoint_);

    uint16_t code = 0;
    // Decoded in double so that a code like 10003 reads 3 hundredths, not 2.
    const float hundredths = fx3_->GetValue(TemperatureCode, code)
        ? static_cast<float>((static_cast<double>(code) * 0.01 - 100.0) * 100.0)
        : 0.0f;
    StoreSensorReading(0, hundredths);
}

int TemperatureControlFX3::DoSetCooling(int setPoint)
{
    const double coded = (static_cast<double>(setPoint) * 0.01 + 100.0) * 100.0;
    // Checked before the conversion: a code outside the 16-bit value would wrap into another
    // temperature (-10001 would ask for about +555 degrees).
    if (!(coded > -1.0 && coded < 65536.0))
        return ControlResult::BadArgument;
    setPoint_ = setPoint;
    fx3_->SendCommand(TemperatureCode, static_cast<uint16_t>(static_cast<int>(coded)));
    return ControlResult::Success;
}

int TemperatureControlFX3::DoSetCoolingPower(int level)
{
    fx3_->SendCommand(LevelCode, static_cast<uint16_t>(level));
    return ControlResult::Success;
}

int TemperatureControlFX3::DoCoolerWarmUp()
{
    fx3_->SendCommand(WarmUpCode);
    return ControlResult::Success;
}

}   // namespace VexaCore
