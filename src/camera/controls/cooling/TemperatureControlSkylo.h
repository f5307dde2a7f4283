#pragma once

#include "VexaExport.h"
#include "camera/controls/cooling/TemperatureControlBase.h"

namespace VexaCore {

class ISkyloDevice;
class ISkyloWrapper;

// The cooler of a remote camera, through the remote wrapper for the device's handle:
// CoolingInfo (flags, level, range, set point), TemperatureSensorInfo (sensor 1), SetCooling,
// SetCoolingPower and CoolerWarmUp. The service reports readings in hundredths, stored
// unchanged; a camera whose CoolingInfo fails at construction is left without cooling.
//
// Borrows the I/O lock, the device and the wrapper (which takes a lock of its own for each
// request) from the camera, which owns the control and deletes it before them.
class VEXA_API TemperatureControlSkylo : public TemperatureControlBase
{
public:
    TemperatureControlSkylo(ICameraIO* io, ISkyloDevice* device, ISkyloWrapper* wrapper);
    ~TemperatureControlSkylo() override;

protected:
    void DoUpdate() override;
    int DoSetCooling(int setPoint) override;
    int DoSetCoolingPower(int level) override;
    int DoCoolerWarmUp() override;

private:
    ISkyloDevice* device_;
    ISkyloWrapper* wrapper_;
};

}   // namespace VexaCore
