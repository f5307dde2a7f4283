/*
 * Drives the listing cycle: obtain the devices, diff them against the tracked records, then let
 * the lister free what it dropped. Allow, AddListener and outside callers all go through Cycle,
 * where the allowed flag is checked.
 */
#include "device/flycapture/FlyCaptureDeviceManager.h"

#include "core/diagnostics/DebugHelper.h"
#include "device/flycapture/IFlyCaptureDevice.h"
#include "device/flycapture/IFlyCaptureDeviceListener.h"
#include "device/flycapture/IFlyCaptureDeviceLister.h"
#include "device/listing/DeviceListDiff.h"

namespace VexaCore {

FlyCaptureDeviceManager::FlyCaptureDeviceManager(IFlyCaptureDeviceLister* lister, bool openDevices)
    : openDevices_(openDevices), lister_(lister)
{
}

FlyCaptureDeviceManager::~FlyCaptureDeviceManager()
{
    for (int i = 0; i < tracked_.Count(); ++i)
        delete tracked_.Get(i);
    tracked_.Clear();
}

void FlyCaptureDeviceManager::Allow(bool allowed)
{
    allowed_ = allowed;
    if (allowed)
        Cycle(false);
}

void FlyCaptureDeviceManager::Cycle(bool onlyIfChanged)
{
    if (!allowed_)
        return;
    // Passing false skips this check, as Allow and AddListener do, so they get a listing even when
    // nothing has changed.
    if (onlyIfChanged && !lister_->NeedsRefresh())
        return;
    IVexaList<IFlyCaptureDevice*>* listed = lister_->ObtainDevices();
    DebugHelper::App()->WriteLine("FlyCapture: %d Devices", listed->Count());
    if (DiffDeviceListing(*listed, listeners_, tracked_, openDevices_))
        ++updateCount_;
    // Comes after the diff, which may still pass dropped devices to listeners.
    lister_->FreeDevices();
}

void FlyCaptureDeviceManager::AddListener(IFlyCaptureDeviceListener* listener, bool cycleNow)
{
    listeners_.Add(listener);
    if (cycleNow)
        Cycle(false);
}

} // namespace VexaCore
