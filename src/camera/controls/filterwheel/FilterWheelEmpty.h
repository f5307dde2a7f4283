#pragma once

#include "VexaExport.h"
#include "camera/controls/filterwheel/IManageableFilterWheel.h"

namespace VexaCore {

// The wheel of a camera without one: no wheel, FilterWheelInfo reports four zeros and 5, a move
// answers 5, a delayed move is ignored, and the owner operations do nothing.
//
// App is the process-wide instance, constant-initialised and never deleted. Factories may also
// hand out owned instances.
class VEXA_API FilterWheelEmpty : public IManageableFilterWheel
{
public:
    constexpr FilterWheelEmpty() = default;

    bool HasFilterWheel() const override;
    int FilterWheelInfo(int* positions, int* moving, int* current, int* target) override;
    int FilterWheelMove(int position) override;
    void SetWheelDelayedGoTo(int position) override;
    int GetWheelDelayedGoTo() const override;

    void Suspend() override;
    void Resume() override;
    void Shutdown(bool wait) override;
    void WaitForShutdown() override;
    void StartUpdating() override;

    static FilterWheelEmpty App;
};

}   // namespace VexaCore
