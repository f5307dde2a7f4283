#pragma once

#include "VexaExport.h"
#include "camera/controls/shutter/IShutterControl.h"

namespace VexaCore {

// The shutter of a camera without one: it cannot be controlled, opening, closing and setting
// the speed answer 5, and the speed reads -1.
//
// App is the process-wide instance, constant-initialised and never deleted. Factories may also
// hand out owned instances.
class VEXA_API ShutterControlEmpty : public IShutterControl
{
public:
    constexpr ShutterControlEmpty() = default;

    bool CanControlShutter() const override;
    int OpenShutter() override;
    int CloseShutter() override;
    bool CanSetShutterSpeed() const override;
    int GetShutterSpeed() const override;
    int SetShutterSpeed(int speed) override;

    static ShutterControlEmpty App;
};

}   // namespace VexaCore
