#pragma once

#include "VexaExport.h"
#include "camera/controls/gpio/GPIOControlBase.h"

namespace VexaCore {

class ISciCamDevice;

// The I/O lines of the SonySci family on its "CMD" channel: opcode 0x82 answers four bytes,
// two big-endian words; 0x83 (direction) and 0x84 (values) carry their word high byte first
// and are not answered. A failed exchange is 4. The channel is borrowed from the camera.
class VEXA_API GPIOControlSonySci : public GPIOControlBase
{
public:
    static constexpr int InformationOpcode = 0x82;
    static constexpr int DirectionOpcode = 0x83;
    static constexpr int ValuesOpcode = 0x84;

    GPIOControlSonySci(ICameraIO* io, ISciCamDevice* channel);

protected:
    int DoGetGpioInformation(int* first, int* second) override;
    int DoSetGpioDirection(int mask) override;
    int DoSetGpioValues(int values) override;

private:
    int SendWord(int opcode, int word);

    ISciCamDevice* channel_;
};

}   // namespace VexaCore
