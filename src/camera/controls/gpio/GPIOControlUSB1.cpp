/*
 * Forwards the GPIO operations to the legacy library's wrapper with the stored handle, and returns
 * its results unchanged. HasGPIO is answered locally as true, so this control suits cameras
 * already known to have GPIO.
 */
#include "camera/controls/gpio/GPIOControlUSB1.h"

#include "device/legacy/IUSB1Wrapper.h"

namespace VexaCore {

GPIOControlUSB1::GPIOControlUSB1(void* handle, IUSB1Wrapper* wrapper)
    : handle_(handle), wrapper_(wrapper)
{}

bool GPIOControlUSB1::HasGPIO() const
{
    return true;
}

int GPIOControlUSB1::GetGpioInformation(int* first, int* second)
{
    return wrapper_->GetGPIOInformation(handle_, first, second);
}

int GPIOControlUSB1::SetGpioDirection(int mask)
{
    return wrapper_->SetGpioDirection(handle_, mask);
}

int GPIOControlUSB1::SetGpioValues(int values)
{
    return wrapper_->SetGpioValues(handle_, values);
}

}   // namespace VexaCore
