/*
 * Runs listing, diff and release as one pass: Cycle gets the cameras from the lister, lets the
 * diff update the records and tell the listeners, then has the lister free those that left.
 */
#include "remote/devices/SkyloDeviceManager.h"

#include "device/listing/DeviceListDiff.h"
#include "remote/devices/ISkyloDevice.h"
#include "remote/devices/ISkyloDeviceListener.h"
#include "remote/devices/ISkyloDeviceLister.h"

namespace VexaCore {

SkyloDeviceManager::SkyloDeviceManager(ISkyloDeviceLister* lister, bool openBeforeOffering)
    : openBeforeOffering_(openBeforeOffering), lister_(lister)
{}

SkyloDeviceManager::~SkyloDeviceManager()
{
    for (int i = 0; i < records_.Count(); ++i)
        delete records_.Get(i);
    records_.Clear();
}

void SkyloDeviceManager::Cycle(bool onlyIfNeeded)
{
    if (onlyIfNeeded && !lister_->NeedsRefresh())
        return;
    IVexaList<ISkyloDevice*>* listed = lister_->ObtainDevices();
    if (DiffDeviceListing(*listed, listeners_, records_, openBeforeOffering_))
        ++updateCount_;
    // The devices that left are deleted only now, after every listener was told.
    lister_->FreeDevices();
}

int SkyloDeviceManager::DeviceUpdateCount()
{
    // May call listeners before the count is read, so a pending change is already in the answer.
    Cycle(true);
    return updateCount_;
}

void SkyloDeviceManager::AddListener(ISkyloDeviceListener* listener, bool cycleNow)
{
    // Added first, so that the cycle below already includes the new listener.
    listeners_.Add(listener);
    if (cycleNow)
        Cycle(false);
}

}   // namespace VexaCore
