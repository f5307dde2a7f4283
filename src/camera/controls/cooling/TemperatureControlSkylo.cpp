/*
 * Forwards cooling requests to a remote camera through the wrapper and returns the wrapper's
 * result codes unchanged. The constructor fixes the flags and level range, and DoUpdate refreshes
 * the state and the single sensor reading. The device handle is fetched for each operation instead
 * of being kept here.
 */
#include "camera/controls/cooling/TemperatureControlSkylo.h"

#include "camera/controls/ControlResult.h"
#include "remote/devices/ISkyloDevice.h"
#include "remote/wrapper/ISkyloWrapper.h"

namespace VexaCore {

namespace {
constexpr int HundredthsSensor = 3;   // readings in hundredths already
}

TemperatureControlSkylo::TemperatureControlSkylo(ICameraIO* io, ISkyloDevice* device,
                                                 ISkyloWrapper* wrapper)
    : TemperatureControlBase(io), device_(device), wrapper_(wrapper)
{
    int flags = 0;
    int level = 0;
    int minLevel = 0;
    int maxLevel = 0;
    int setPoint = 0;
    // The call reports all five values at once; level and setPoint are not used here, since
    // DoUpdate stores them.
    if (wrapper_->CoolingInfo(device_->GetHandle(), &flags, &level, &minLevel, &maxLevel,
                              &setPoint) == ControlResult::Success)
        InitialiseCooling(1, HundredthsSensor, flags, minLevel, maxLevel);
    else
        InitialiseCooling(0, 0, 0, 0, 0);
}

TemperatureControlSkylo::~TemperatureControlSkylo()
{
    StopAndJoin();
}

void TemperatureControlSkylo::DoUpdate()
{
    void* handle = device_->GetHandle();
    int flags = 0;
    int level = 0;
    int minLevel = 0;
    int maxLevel = 0;
    int setPoint = 0;
    // The two queries are independent: if one fails, its last stored values stay and the other is
    // still made. The level range returned here is dropped, because the constructor has already
    // set it.
    if (wrapper_->CoolingInfo(handle, &flags, &level, &minLevel, &maxLevel, &setPoint) ==
        ControlResult::Success)
        StoreCoolingState(flags, level, setPoint);
    int value = 0;
    if (wrapper_->TemperatureSensorInfo(handle, 1, &value) == ControlResult::Success)
        StoreSensorReading(0, static_cast<float>(value));
}

int TemperatureControlSkylo::DoSetCooling(int setPoint)
{
    return wrapper_->SetCooling(device_->GetHandle(), setPoint);
}

int TemperatureControlSkylo::DoSetCoolingPower(int level)
{
    return wrapper_->SetCoolingPower(device_->GetHandle(), level);
}

int TemperatureControlSkylo::DoCoolerWarmUp()
{
    return wrapper_->CoolerWarmUp(device_->GetHandle());
}

}   // namespace VexaCore
