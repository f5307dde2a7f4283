#pragma once

#include "VexaExport.h"
#include "camera/controls/gpio/IGPIOControl.h"

namespace VexaCore {

class ICameraIO;

// The I/O lines of a camera driven through its own transport. Every device step is one of the
// protected Do... members, run as a heap-made int task through ICameraIO::PerformTask (deleted
// afterwards), so it holds the camera I/O lock; the answer is the step's. A direction mask or
// value word above 0xFFFF (as unsigned, so negative values too) answers 1 without traffic.
// The two information values are the camera's and are passed on unchanged.
//
// The I/O lock and the devices a transport adds are borrowed from the camera, which owns this
// control and outlives it.
class VEXA_API GPIOControlBase : public IGPIOControl
{
public:
    static constexpr unsigned MaxWord = 0xFFFF;

    explicit GPIOControlBase(ICameraIO* io);

    bool HasGPIO() const override;
    int GetGpioInformation(int* first, int* second) override;
    int SetGpioDirection(int mask) override;
    int SetGpioValues(int values) override;

protected:
    // 0, or 4 when the camera did not answer; both outputs are written only on success.
    virtual int DoGetGpioInformation(int* first, int* second) = 0;
    virtual int DoSetGpioDirection(int mask) = 0;
    virtual int DoSetGpioValues(int values) = 0;

private:
    ICameraIO* io_;
};

}   // namespace VexaCore
