/*
 * Runs listing cycles: the lister supplies the devices, DiffDeviceListing settles them against the
 * tracked records and calls the listeners, and FreeDevices comes last because removal reports
 * still use the dropped objects.
 */
#include "device/legacy/USB1DeviceManager.h"

#include "device/legacy/IUSB1Device.h"
#include "device/legacy/IUSB1DeviceListener.h"
#include "device/legacy/IUSB1DeviceLister.h"
#include "device/listing/DeviceListDiff.h"

namespace VexaCore {

USB1DeviceManager::USB1DeviceManager(IUSB1DeviceLister* lister, bool openDevices)
    : openDevices_(openDevices), lister_(lister)
{
}

USB1DeviceManager::~USB1DeviceManager()
{
    for (int i = 0; i < tracked_.Count(); ++i)
        delete tracked_.Get(i);
    tracked_.Clear();
}

void USB1DeviceManager::Cycle(bool onlyIfChanged)
{
    if (onlyIfChanged && !lister_->NeedsRefresh())
        return;
    IVexaList<IUSB1Device*>* listed = lister_->ObtainDevices();
    if (DiffDeviceListing(*listed, listeners_, tracked_, openDevices_))
        ++updateCount_;
    lister_->FreeDevices();
}

void USB1DeviceManager::AddListener(IUSB1DeviceListener* listener, bool cycleNow)
{
    listeners_.Add(listener);
    // Passing false skips the refresh check, so the new listener is offered untaken cameras even
    // at an unchanged count.
    if (cycleNow)
        Cycle(false);
}

} // namespace VexaCore
