#pragma once

#include "VexaExport.h"
#include "core/events/IDisposable.h"

namespace VexaCore {

// A camera's sensor cooling. Temperatures are in hundredths of a degree Celsius. Results: 0
// success, 1 bad argument, 3 not implemented for this camera, 4 no valid reply, 5 no such
// function, 6 not initialised, 7 failed. The camera owns its control and deletes it through
// IDisposable.
class VEXA_API ITemperatureControl : public IDisposable
{
public:
    virtual int SensorInfo(int sensor, int* temperature) = 0;
    // flags: the cooler capability word (CoolerFlags); level and its range; the set point.
    virtual int CoolingInfo(int* flags, int* level, int* minLevel, int* maxLevel,
                            int* setPoint) = 0;
    virtual int SetCooling(int setPoint) = 0;
    virtual int SetCoolingPower(int level) = 0;
    virtual int CoolerWarmUp() = 0;
    virtual bool HasWindowHeater() = 0;
    virtual int SetWindowHeaterPower(int power) = 0;
    virtual int GetWindowHeaterPower(int* power) = 0;
};

}   // namespace VexaCore
