#pragma once

#include "VexaExport.h"
#include "camera/controls/gpio/IGPIOControl.h"

namespace VexaCore {

class ISkyloWrapper;

// The I/O lines of a remote camera: each operation is the wrapper's call of the same name with
// the remote service's handle of the camera, and answers the service's result (7 when no reply
// came). No range check and no camera lock: the service checks its arguments and the wrapper's
// lock serialises each request and its reply. The wrapper is borrowed and outlives the camera.
class VEXA_API GPIOControlSkylo : public IGPIOControl
{
public:
    GPIOControlSkylo(void* handle, ISkyloWrapper* wrapper);

    bool HasGPIO() const override;
    int GetGpioInformation(int* first, int* second) override;
    int SetGpioDirection(int mask) override;
    int SetGpioValues(int values) override;

private:
    void* handle_;
    ISkyloWrapper* wrapper_;
};

}   // namespace VexaCore
