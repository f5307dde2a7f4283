#pragma once

#include "VexaExport.h"
#include "camera/controls/gpio/IGPIOControl.h"

namespace VexaCore {

// The I/O lines of a camera without them: every operation answers 5 and writes nothing.
//
// App is the process-wide instance, constant-initialised and never deleted. Factories may also
// hand out owned instances.
class VEXA_API GPIOControlEmpty : public IGPIOControl
{
public:
    constexpr GPIOControlEmpty() = default;

    bool HasGPIO() const override;
    int GetGpioInformation(int* directions, int* values) override;
    int SetGpioDirection(int mask) override;
    int SetGpioValues(int values) override;

    static GPIOControlEmpty App;
};

}   // namespace VexaCore
