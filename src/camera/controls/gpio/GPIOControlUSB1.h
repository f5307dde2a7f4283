#pragma once

#include "VexaExport.h"
#include "camera/controls/gpio/IGPIOControl.h"

namespace VexaCore {

class IUSB1Wrapper;

// The I/O lines of a legacy-library camera: each operation is the library's call of the same
// name (GetGPIOInformation for the information) with the library's handle of the camera, and
// answers the library's result. No range check and no lock: the library checks its arguments
// and serialises its cameras. The wrapper is borrowed and outlives the camera.
class VEXA_API GPIOControlUSB1 : public IGPIOControl
{
public:
    GPIOControlUSB1(void* handle, IUSB1Wrapper* wrapper);

    bool HasGPIO() const override;
    int GetGpioInformation(int* first, int* second) override;
    int SetGpioDirection(int mask) override;
    int SetGpioValues(int values) override;

private:
    void* handle_;
    IUSB1Wrapper* wrapper_;
};

}   // namespace VexaCore
