#pragma once

#include "VexaExport.h"

namespace VexaCore {

// Converts between a cooled camera's raw sensor counts and hundredths of a degree Celsius.
// Sensor types: 1 a 10-bit sensor (full scale 1023 counts over 330 degrees, 0 degrees Celsius at
// 60 degrees of the scale), 2 a 12-bit sensor (4095 counts); any other type reads hundredths
// already.
//
// The arithmetic is single-precision float in the order written below, because the cameras'
// tables were made with it and set points must come out count for count:
// - SensorToCelsius: truncate(raw x 330 / full scale x 100 + 0.5) - 6000 (the truncation toward
//   zero comes before the subtraction);
// - CelsiusToSensor: truncate((hundredths x 0.01 + 60) x full scale / 330 + 0.5).
// The int forms answer 0 for other types. The float forms keep the result untruncated; the
// reading form passes other types through unchanged, the set-point form answers 0 for them.
class VEXA_API TemperatureConverter
{
public:
    static constexpr int TenBitSensor = 1;
    static constexpr int TwelveBitSensor = 2;

    static int SensorToCelsius(int sensorType, int raw);
    static int CelsiusToSensor(int sensorType, int hundredths);

    // raw x 330 / full scale x 100 + 0.5 - 6000; other types: raw.
    static float SensorToCelsiusFloat(int sensorType, float raw);
    // (hundredths x 0.01 + 60) x full scale / 330 + 0.5; other types: 0.
    static float CelsiusToSensorFloat(int sensorType, int hundredths);

    // The sensor's full scale in counts (1023 or 4095), 0 for other types.
    static int FullScale(int sensorType);
};

}   // namespace VexaCore
