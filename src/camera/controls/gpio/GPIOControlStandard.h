#pragma once

#include "VexaExport.h"
#include "camera/controls/gpio/GPIOControlBase.h"

namespace VexaCore {

class ICommandDevice;

// The I/O lines of the FX2 families over their command device: camera command 0x82 answers
// four bytes, two little-endian words (the information values, in order); 0x83 sets the
// direction mask and 0x84 the values, each as the command's 16-bit word. A failed send or a
// short answer is 4. The command device is borrowed from the camera.
class VEXA_API GPIOControlStandard : public GPIOControlBase
{
public:
    static constexpr int InformationCommand = 0x82;
    static constexpr int DirectionCommand = 0x83;
    static constexpr int ValuesCommand = 0x84;

    GPIOControlStandard(ICameraIO* io, ICommandDevice* commands);

protected:
    int DoGetGpioInformation(int* first, int* second) override;
    int DoSetGpioDirection(int mask) override;
    int DoSetGpioValues(int values) override;

private:
    ICommandDevice* commands_;
};

}   // namespace VexaCore
