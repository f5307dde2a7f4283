#pragma once

#include <memory>

#include "VexaExport.h"
#include "camera/controls/shutter/IShutterControl.h"
#include "core/deferred/ITask.h"

namespace VexaCore {

class ICameraIO;

// A mechanical shutter driven through the camera's transport. The two flags say what the
// camera's shutter can do; an operation it cannot do answers 5 without traffic. Every device
// step is one of the protected Do... members, run under the camera I/O lock: opening, closing
// and setting the speed as heap-made actions through ICameraIO::PerformAction (deleted
// afterwards), reading the speed as the object's own task, made once and kept.
//
// Ownership: the speed task belongs to this object and is bound to it; a copy makes a task of
// its own, so that a copy never calls into (or frees) its source. The I/O lock and the devices
// a transport adds are borrowed from the camera, which owns this control and outlives it.
class VEXA_API ShutterControlBase : public IShutterControl
{
public:
    ShutterControlBase(bool canControl, bool canSetSpeed, ICameraIO* io);
    ShutterControlBase(const ShutterControlBase& other);
    ShutterControlBase& operator=(const ShutterControlBase& other);
    ~ShutterControlBase() override;

    bool CanControlShutter() const override;
    int OpenShutter() override;
    int CloseShutter() override;
    bool CanSetShutterSpeed() const override;
    // -1 without speed support; otherwise what the camera answers.
    int GetShutterSpeed() const override;
    int SetShutterSpeed(int speed) override;

protected:
    virtual void DoOpenShutter() = 0;
    virtual void DoCloseShutter() = 0;
    virtual int DoGetShutterSpeed() = 0;
    virtual void DoSetShutterSpeed(int speed) = 0;

    ICameraIO* GetIO() const { return io_; }

private:
    std::unique_ptr<ITask<int>> MakeSpeedTask();

    bool canControl_;
    bool canSetSpeed_;
    ICameraIO* io_;
    std::unique_ptr<ITask<int>> speedTask_;
};

}   // namespace VexaCore
