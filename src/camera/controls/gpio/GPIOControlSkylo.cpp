/*
 * Forwards the GPIO operations to the wrapper with the stored handle, and returns its results
 * unchanged. HasGPIO is answered locally as true, without a remote call, so this control suits
 * cameras already known to have GPIO.
 */
#include "camera/controls/gpio/GPIOControlSkylo.h"

#include "remote/wrapper/ISkyloWrapper.h"

namespace VexaCore {

GPIOControlSkylo::GPIOControlSkylo(void* handle, ISkyloWrapper* wrapper)
    : handle_(handle), wrapper_(wrapper)
{}

bool GPIOControlSkylo::HasGPIO() const
{
    return true;
}

int GPIOControlSkylo::GetGpioInformation(int* first, int* second)
{
    return wrapper_->GetGpioInformation(handle_, first, second);
}

int GPIOControlSkylo::SetGpioDirection(int mask)
{
    return wrapper_->SetGpioDirection(handle_, mask);
}

int GPIOControlSkylo::SetGpioValues(int values)
{
    return wrapper_->SetGpioValues(handle_, values);
}

}   // namespace VexaCore
