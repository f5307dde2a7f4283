#pragma once

#include "VexaExport.h"
#include "camera/controls/filterwheel/IManageableFilterWheel.h"

namespace VexaCore {

// The wheel of the production test camera, which has no wheel to drive: it tells whether the
// camera reports one, answers 3 (not implemented) to FilterWheelInfo (writing nothing),
// FilterWheelMove and GetWheelDelayedGoTo, and ignores the delayed go-to and the owner
// operations. No thread, no lock; copies copy the flag.
class VEXA_API FilterWheelTestCamera : public IManageableFilterWheel
{
public:
    explicit FilterWheelTestCamera(bool hasWheel) : hasWheel_(hasWheel) {}

    void SetHasFilterWheel(bool hasWheel) { hasWheel_ = hasWheel; }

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

private:
    bool hasWheel_;
};

}   // namespace VexaCore
