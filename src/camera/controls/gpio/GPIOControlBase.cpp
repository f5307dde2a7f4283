/*
 * Runs the GPIO operations as tasks under the camera I/O lock and leaves the transport to derived
 * classes. The public methods check their argument, wrap the matching virtual Do... step in a task
 * and return that step's result. A derived class therefore sees words from 0 to 0xFFFF and must
 * not queue itself again.
 */
#include "camera/controls/gpio/GPIOControlBase.h"

#include "camera/controls/ControlResult.h"
#include "core/deferred/ICameraIO.h"
#include "core/deferred/Task1.h"
#include "core/deferred/Task2.h"

namespace VexaCore {

namespace {

// The cast makes negatives large, so -1 fails like 65536 does, while 65535 passes.
bool IsWord(int value)
{
    return static_cast<unsigned>(value) <= GPIOControlBase::MaxWord;
}

}   // namespace

GPIOControlBase::GPIOControlBase(ICameraIO* io) : io_(io)
{}

bool GPIOControlBase::HasGPIO() const
{
    return true;
}

int GPIOControlBase::GetGpioInformation(int* first, int* second)
{
    return ICameraIO::PerformTask(io_,
                                  new Task2<GPIOControlBase, int, int*, int*>(
                                      this, &GPIOControlBase::DoGetGpioInformation, first, second),
                                  true);
}

int GPIOControlBase::SetGpioDirection(int mask)
{
    if (!IsWord(mask))
        return ControlResult::BadArgument;
    return ICameraIO::PerformTask(
        io_, new Task1<GPIOControlBase, int, int>(this, &GPIOControlBase::DoSetGpioDirection, mask),
        true);
}

int GPIOControlBase::SetGpioValues(int values)
{
    if (!IsWord(values))
        return ControlResult::BadArgument;
    return ICameraIO::PerformTask(
        io_, new Task1<GPIOControlBase, int, int>(this, &GPIOControlBase::DoSetGpioValues, values),
        true);
}

}   // namespace VexaCore
