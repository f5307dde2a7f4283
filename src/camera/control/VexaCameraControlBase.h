#pragma once

#include "VexaExport.h"
#include "camera/control/IManagableVexaCameraControl.h"
#include "camera/control/ReadCCDDetails.h"

namespace VexaCore {

class ICameraIO;
class IVexaCameraDetails;

// The shared frame of the sensor-command objects built on a camera's I/O lock. Every step runs
// as one heap-made action or task through ICameraIO::PerformAction or PerformTask, which holds
// the camera I/O lock around it and deletes it afterwards, so a step never interleaves with the
// camera's cooling, filter-wheel or other traffic. A step that throws is reported by the
// executor ("Perform Action", "Perform Task"); SendReadCCD then answers false.
//
// SendReadCCD keeps the lock through the whole read-out, including the wait for the exposure
// time after the command: the camera's background threads wait until the sensor is read.
//
// The families override the protected Do... steps with their own wire protocol. The details,
// the I/O lock and every device a family adds are borrowed from the camera, which owns this
// object and outlives it.
class VEXA_API VexaCameraControlBase : public IManagableVexaCameraControl
{
public:
    VexaCameraControlBase(IVexaCameraDetails* details, ICameraIO* io);
    VexaCameraControlBase(const VexaCameraControlBase&) = delete;
    VexaCameraControlBase& operator=(const VexaCameraControlBase&) = delete;

    void ClearVReg() override;
    void EnableAmplifier(bool on) override;
    // Nothing: no family runs a thread of its own here.
    void ShutdownThreadBasedObjects() override;
    // ClearCCD(dark), then true.
    bool StartManualExposure(bool dark) override;
    void ClearCCD(bool dark) override;
    bool SendReadCCD(IVexaCameraExposureDetails* details, float exposureTime, bool isBiasFrame,
                     bool isMicroExposure, bool isOverlapped, bool isAwaitingTrigger) override;
    void CleanUpAfterCancel() override;

protected:
    virtual void DoClearCCD(bool dark) = 0;
    virtual void DoClearVReg() = 0;
    virtual void DoEnableAmplifier(bool on) = 0;
    // The read-out command alone; false when it could not be sent.
    virtual bool DoSendReadCCD(const ReadCCDDetails& details) = 0;
    virtual void DoCleanUpAfterCancel() = 0;

    // Under the I/O lock: the read-out command, then the wait for the exposure time. Logs
    // "\tDoSendReadCCDWithDelay Start!" before and "\tDoSendReadCCDWithDelay Done!!" after a
    // command that was sent; a failed command answers false at once.
    bool DoSendReadCCDWithDelay(const ReadCCDDetails& details);

    IVexaCameraDetails* GetDetails() const { return details_; }
    ICameraIO* GetIO() const { return io_; }

private:
    IVexaCameraDetails* details_;
    ICameraIO* io_;
};

}   // namespace VexaCore
