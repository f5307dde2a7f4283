#pragma once

#include "VexaExport.h"
#include "camera/controls/cooling/TemperatureControlBase.h"

namespace VexaCore {

class ICommandDevice;
class IFilterWheel;

// The cooler of a Zelk camera: camera commands over the FX2 command device (frames on the
// parallel bus), replies as little-endian words of which the low bytes carry the values.
//
//   54 -> count (byte 0); 52, 500 ms -> flags, maximum, minimum (bytes 0, 2, 4);
//   53 -> level (0), flags (2), set point (4-5); 55 word i, 100 ms -> type (0), raw (2-3);
//   56 word -> byte 0 = 1; 57 warm up, nothing read.
//
// Flags are a signed byte. A refresh is skipped while the camera's filter wheel moves (the
// wheel and the cooler share the camera's controller); the wheel answers IsMoving from its own
// cache, so the order camera I/O lock, then wheel cache lock holds. A failed status leaves the
// cache and reports cooling status 3 until the next good refresh.
//
// Borrows the I/O lock, the command device and the wheel (null for none) from the camera, which
// owns the control and deletes it before them.
class VEXA_API TemperatureControlZelk : public TemperatureControlBase
{
public:
    static constexpr int FailedStatus = 3;

    TemperatureControlZelk(ICameraIO* io, ICommandDevice* commands, IFilterWheel* wheel);
    ~TemperatureControlZelk() override;

protected:
    void DoUpdate() override;
    int DoSetCooling(int setPoint) override;
    int DoSetCoolingPower(int level) override;
    int DoCoolerWarmUp() override;

private:
    ICommandDevice* commands_;
    IFilterWheel* wheel_;
    unsigned char reply_[6] = {};
};

}   // namespace VexaCore
