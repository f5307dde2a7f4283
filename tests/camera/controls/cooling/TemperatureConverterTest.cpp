/*
 * Checks the conversion between sensor counts and hundredths of a degree for 10-bit sensors (type
 * 1) and 12-bit sensors (type 2), in an integer and a float form. Both map the full range of
 * counts onto 33000 steps from -6000 upward, and the rows pin down where rounding happens.
 */
#include "camera/controls/cooling/TemperatureConverter.h"

#include <gtest/gtest.h>

#include <functional>

using VexaCore::TemperatureConverter;

TEST(TemperatureConverter, ConvertsInSinglePrecisionTruncatingBeforeTheOffset)
{
    struct Row
    {
        const char* name;
        std::function<int(int, int)> convert;
        int type;
        int value;
        int expected;
    };
    const auto toCelsius = &TemperatureConverter::SensorToCelsius;
    const auto toSensor = &TemperatureConverter::CelsiusToSensor;
    // Count 185 gives 5967.7; adding 0.5 and truncating leaves 5968, and minus 6000 that is -32.
    // Backwards, -6048 gives -48 / 32.258 + 0.5 = -0.99, truncated to 0, while -6049 gives -1.02
    // and so -1, a value callers can refuse.
    const Row rows[] = {
        {"10-bit 186 is 0 degrees", toCelsius, 1, 186, 0},
        {"10-bit full scale", toCelsius, 1, 1023, 27000},
        {"10-bit 185 truncates before the offset", toCelsius, 1, 185, -32},
        {"10-bit 0", toCelsius, 1, 0, -6000},
        {"12-bit 745", toCelsius, 2, 745, 4},
        {"another type reads 0", toCelsius, 3, 500, 0},
        {"0 degrees on a 10-bit sensor", toSensor, 1, 0, 186},
        {"0 degrees on a 12-bit sensor", toSensor, 2, 0, 745},
        {"-15 degrees on a 10-bit sensor", toSensor, 1, -1500, 140},
        {"-15 degrees on a 12-bit sensor", toSensor, 2, -1500, 558},
        {"-60.48 degrees rounds up to count 0", toSensor, 1, -6048, 0},
        {"-60.49 degrees is below the scale", toSensor, 1, -6049, -1},
        {"another type is 0 counts", toSensor, 0, -1500, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.convert(row.type, row.value), row.expected);
    }
}

TEST(TemperatureConverter, TheFloatFormsKeepTheFractionAndPassOtherTypesThrough)
{
    EXPECT_NEAR(TemperatureConverter::SensorToCelsiusFloat(1, 185.0f), -31.758f, 0.001f);
    // The half used for rounding stays in the float result: -6000 + 0.5.
    EXPECT_FLOAT_EQ(TemperatureConverter::SensorToCelsiusFloat(1, 0.0f), -5999.5f);
    EXPECT_FLOAT_EQ(TemperatureConverter::SensorToCelsiusFloat(3, 1234.0f), 1234.0f);
    EXPECT_FLOAT_EQ(TemperatureConverter::CelsiusToSensorFloat(1, 0), 186.5f);
    EXPECT_NEAR(TemperatureConverter::CelsiusToSensorFloat(2, 0), 745.045f, 0.001f);
    EXPECT_FLOAT_EQ(TemperatureConverter::CelsiusToSensorFloat(3, 0), 0.0f);
}
