/*
 * Splits the sensor commands into public calls and protected steps: a public call packs this
 * object, a pointer to the step and its argument into an action or task and hands it to the
 * camera's I/O executor. Starting a manual exposure has no step of its own and goes through
 * ClearCCD. The read-out runs DoSendReadCCDWithDelay, which calls the family's DoSendReadCCD and
 * then waits out the exposure.
 */
#include "camera/control/VexaCameraControlBase.h"

#include "core/deferred/Action.h"
#include "core/deferred/Action1.h"
#include "core/deferred/ICameraIO.h"
#include "core/deferred/Task1.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"

namespace VexaCore {

VexaCameraControlBase::VexaCameraControlBase(IVexaCameraDetails* details, ICameraIO* io)
    : details_(details), io_(io)
{}

void VexaCameraControlBase::ClearVReg()
{
    // The step is virtual, so this pointer to the base's member still calls the family's override.
    ICameraIO::PerformAction(
        io_, new Action<VexaCameraControlBase>(this, &VexaCameraControlBase::DoClearVReg), true);
}

void VexaCameraControlBase::EnableAmplifier(bool on)
{
    ICameraIO::PerformAction(io_,
                             new Action1<VexaCameraControlBase, bool>(
                                 this, &VexaCameraControlBase::DoEnableAmplifier, on),
                             true);
}

void VexaCameraControlBase::ShutdownThreadBasedObjects()
{}

bool VexaCameraControlBase::StartManualExposure(bool dark)
{
    // ClearCCD gives no result, so the true below says only that the call was made.
    ClearCCD(dark);
    return true;
}

void VexaCameraControlBase::ClearCCD(bool dark)
{
    ICameraIO::PerformAction(
        io_,
        new Action1<VexaCameraControlBase, bool>(this, &VexaCameraControlBase::DoClearCCD, dark),
        true);
}

// That copy is shallow: it carries the pointer to the exposure details, not the details
// themselves, so they must stay alive until the task has run.
bool VexaCameraControlBase::SendReadCCD(IVexaCameraExposureDetails* details, float exposureTime,
                                        bool isBiasFrame, bool isMicroExposure, bool isOverlapped,
                                        bool isAwaitingTrigger)
{
    // The task keeps its own copy of the request for the time it runs.
    return ICameraIO::PerformTask(
        io_,
        new Task1<VexaCameraControlBase, bool, ReadCCDDetails>(
            this, &VexaCameraControlBase::DoSendReadCCDWithDelay,
            ReadCCDDetails(details, exposureTime, isBiasFrame, isMicroExposure, isOverlapped,
                           isAwaitingTrigger)),
        true);
}

void VexaCameraControlBase::CleanUpAfterCancel()
{
    ICameraIO::PerformAction(
        io_, new Action<VexaCameraControlBase>(this, &VexaCameraControlBase::DoCleanUpAfterCancel),
        true);
}

// For an exposure of 250.7 ms the lock is held for the command and then for 250 ms more.
bool VexaCameraControlBase::DoSendReadCCDWithDelay(const ReadCCDDetails& details)
{
    DebugHelper::App()->WriteLine("\tDoSendReadCCDWithDelay Start!");
    // Without a sent command there is no exposure to wait out, so the lock is given up early.
    if (!DoSendReadCCD(details))
        return false;
    // The I/O lock stays held: the camera is busy reading its sensor until the time is over.
    ThreadSleeper::SleepMS(details.GetDelayMs());
    DebugHelper::App()->WriteLine("\tDoSendReadCCDWithDelay Done!!");
    return true;
}

}   // namespace VexaCore
