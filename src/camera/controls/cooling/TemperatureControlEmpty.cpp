/*
 * Answers the whole cooling interface without hardware or state: cooling and sensor queries
 * succeed with nothing to report, requests to change something are refused, and the lifecycle
 * calls return at once.
 */
#include "camera/controls/cooling/TemperatureControlEmpty.h"

#include "camera/controls/ControlResult.h"
#include "camera/controls/OutValue.h"

namespace VexaCore {

// constinit makes the compiler reject an initialiser that needs run-time code, so other static
// constructors can use App whatever the order of initialisation.
constinit TemperatureControlEmpty TemperatureControlEmpty::App;

int TemperatureControlEmpty::SensorInfo(int, int*)
{
    return 0;
}

int TemperatureControlEmpty::CoolingInfo(int* flags, int* level, int* minLevel, int* maxLevel,
                                         int* setPoint)
{
    SetOut(flags, 0);
    SetOut(level, 0);
    SetOut(minLevel, 0);
    SetOut(maxLevel, 0);
    SetOut(setPoint, 0);
    return 0;
}

int TemperatureControlEmpty::SetCooling(int)
{
    return ControlResult::NotImplemented;
}

int TemperatureControlEmpty::SetCoolingPower(int)
{
    return ControlResult::NotImplemented;
}

int TemperatureControlEmpty::CoolerWarmUp()
{
    return ControlResult::NotImplemented;
}

bool TemperatureControlEmpty::HasWindowHeater()
{
    return false;
}

int TemperatureControlEmpty::SetWindowHeaterPower(int)
{
    return ControlResult::NotImplemented;
}

int TemperatureControlEmpty::GetWindowHeaterPower(int*)
{
    // *power stays unwritten, unlike the outputs of CoolingInfo, so only the result tells the
    // caller that there is no value.
    return ControlResult::NotImplemented;
}

void TemperatureControlEmpty::Shutdown(bool)
{}

void TemperatureControlEmpty::WaitForShudown()
{}

void TemperatureControlEmpty::Suspend()
{}

void TemperatureControlEmpty::Resume()
{}

}   // namespace VexaCore
