/*
 * Stands in for missing I/O lines: HasGPIO is false and the other operations return NoFunction
 * without looking at their arguments, so out-of-range masks get that answer too.
 */
#include "camera/controls/gpio/GPIOControlEmpty.h"

#include "camera/controls/ControlResult.h"

namespace VexaCore {

constinit GPIOControlEmpty GPIOControlEmpty::App;

bool GPIOControlEmpty::HasGPIO() const
{
    return false;
}

int GPIOControlEmpty::GetGpioInformation(int*, int*)
{
    return ControlResult::NoFunction;
}

int GPIOControlEmpty::SetGpioDirection(int)
{
    return ControlResult::NoFunction;
}

int GPIOControlEmpty::SetGpioValues(int)
{
    return ControlResult::NoFunction;
}

}   // namespace VexaCore
