/*
 * Converts both ways between sensor counts and hundredths of a degree by one linear scale, with
 * FullScale choosing the scale and marking unknown sensor types by 0. Each conversion tests for
 * that 0 before it divides. The two directions are kept separate, and only the integer set-point
 * form is built on its float form.
 */
#include "camera/controls/cooling/TemperatureConverter.h"

namespace VexaCore {

namespace {
constexpr float ScaleDegrees = 330.0f;
constexpr float ZeroOnScale = 60.0f;
constexpr int ZeroOffset = 6000;
}   // namespace

int TemperatureConverter::FullScale(int sensorType)
{
    switch (sensorType) {
        case TenBitSensor:
            return 1023;
        case TwelveBitSensor:
            return 4095;
        default:
            return 0;
    }
}

int TemperatureConverter::SensorToCelsius(int sensorType, int raw)
{
    const int fullScale = FullScale(sensorType);
    if (fullScale == 0)
        return 0;
    // Adding 0.5 before the cast rounds to the nearest hundredth. A 10-bit count of 186 gives 186
    // x 330 / 1023 = 60, then 6000.5, cut to 6000, so the answer is 0.
    const float scaled =
        static_cast<float>(raw) * ScaleDegrees / static_cast<float>(fullScale) * 100.0f + 0.5f;
    return static_cast<int>(scaled) - ZeroOffset;
}

int TemperatureConverter::CelsiusToSensor(int sensorType, int hundredths)
{
    if (FullScale(sensorType) == 0)
        return 0;
    // The 0.5 is already in the float result, so the cast alone rounds: 0 hundredths on a 10-bit
    // sensor gives 186.5 and sends 186.
    return static_cast<int>(CelsiusToSensorFloat(sensorType, hundredths));
}

float TemperatureConverter::SensorToCelsiusFloat(int sensorType, float raw)
{
    const int fullScale = FullScale(sensorType);
    if (fullScale == 0)
        return raw;
    const float scaled = raw * ScaleDegrees / static_cast<float>(fullScale) * 100.0f + 0.5f;
    return scaled - static_cast<float>(ZeroOffset);
}

float TemperatureConverter::CelsiusToSensorFloat(int sensorType, int hundredths)
{
    const int fullScale = FullScale(sensorType);
    if (fullScale == 0)
        return 0.0f;
    const float onScale = static_cast<float>(hundredths) * 0.01f + ZeroOnScale;
    return onScale * static_cast<float>(fullScale) / ScaleDegrees + 0.5f;
}

}   // namespace VexaCore
