#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/controls/cooling/TemperatureControlBase.h"

namespace VexaCore {

class IFX3Device;

// The cooler of an FX3 camera, over 16-bit values and commands: 0x601 the temperature and set
// point, coded (degrees + 100) x 100; 0x602 the power level; 0x603 the cooler flags (a signed
// word); command 0x604 warms up. One sensor, readings already in hundredths, levels 0..100.
//
// A set point whose code falls outside 0..65535 cannot travel in the 16-bit value and is
// refused with 1, neither sent nor kept. A failed read of 0x601 stores 0 (with status 0), one
// of 0x602 or 0x603 a 0 level or flags. Borrows the I/O lock and the FX3 device from the
// camera, which owns the control and deletes it before them.
class VEXA_API TemperatureControlFX3 : public TemperatureControlBase
{
public:
    static constexpr uint16_t TemperatureCode = 0x601;
    static constexpr uint16_t LevelCode = 0x602;
    static constexpr uint16_t FlagsCode = 0x603;
    static constexpr uint16_t WarmUpCode = 0x604;

    TemperatureControlFX3(ICameraIO* io, IFX3Device* fx3);
    ~TemperatureControlFX3() override;

protected:
    void DoUpdate() override;
    int DoSetCooling(int setPoint) override;
    int DoSetCoolingPower(int level) override;
    int DoCoolerWarmUp() override;

private:
    int ReadValue(uint16_t code);

    IFX3Device* fx3_;
    int setPoint_ = 0;   // the last set point given, under the I/O lock
};

}   // namespace VexaCore
