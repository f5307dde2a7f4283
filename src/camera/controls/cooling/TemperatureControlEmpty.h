#pragma once

#include "VexaExport.h"
#include "camera/controls/cooling/IManageableTemperatureControl.h"

namespace VexaCore {

// The cooling of a camera without a cooler: the setters answer 3 (not implemented for this
// camera), CoolingInfo reports five zeros and 0, SensorInfo answers 0 without writing, and the
// owner operations do nothing, so a camera may stop all its parts without asking which are real.
//
// App is the process-wide instance, constant-initialised and never deleted; it is the library's
// own (not exported). Factories may also hand out owned instances.
class VEXA_API TemperatureControlEmpty : public IManageableTemperatureControl
{
public:
    constexpr TemperatureControlEmpty() = default;

    int SensorInfo(int sensor, int* temperature) override;
    int CoolingInfo(int* flags, int* level, int* minLevel, int* maxLevel, int* setPoint) override;
    int SetCooling(int setPoint) override;
    int SetCoolingPower(int level) override;
    int CoolerWarmUp() override;
    bool HasWindowHeater() override;
    int SetWindowHeaterPower(int power) override;
    int GetWindowHeaterPower(int* power) override;

    void Shutdown(bool wait) override;
    void WaitForShudown() override;
    void Suspend() override;
    void Resume() override;

    VEXA_INTERNAL static TemperatureControlEmpty App;
};

}   // namespace VexaCore
