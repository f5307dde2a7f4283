#pragma once

#include "VexaExport.h"
#include "device/ftdi/IFTDIDevice.h"
#include "device/ftdi/IFTDIDeviceListener.h"
#include "device/ftdi/IFTDIDeviceManager.h"
#include "device/hid/TransportDeviceSet.h"

namespace VexaCore {

class IFTDIDeviceFilter;
class IFTDIDeviceWrapper;
class IUSBDetector;

// The FTDI device manager: at each change of the detector's count it reads the description
// and serial of every device of the listing (skipping those it cannot read, so that one busy
// or broken device hides nothing behind it), keeps one open device per name and serial among
// those the filter allows, and tells every listener of new and vanished devices. The strings
// are read without opening, so a device the manager holds stays listed. Owns its devices (a
// vanished one is deleted after the listeners heard of it, unless
// TEST_DeleteDeviceOnShutdown(false)); borrows the detector, the wrapper, the filter and the
// listeners. No lock: its owner serialises it.
class VEXA_API FTDIDeviceManager : public IFTDIDeviceManager
{
public:
    FTDIDeviceManager(IUSBDetector* detector, IFTDIDeviceWrapper* wrapper,
                      IFTDIDeviceFilter* filter);
    virtual ~FTDIDeviceManager() = default;
    FTDIDeviceManager(const FTDIDeviceManager&) = delete;
    FTDIDeviceManager& operator=(const FTDIDeviceManager&) = delete;

    void Cycle() override;
    int DeviceUpdateCount() override;
    void AddListener(IFTDIDeviceListener* listener) override;

    // False: removed devices are not deleted; the listener that kept one owns it.
    void TEST_DeleteDeviceOnShutdown(bool deleteRemoved) { deleteRemoved_ = deleteRemoved; }

private:
    IUSBDetector* detector_;
    IFTDIDeviceWrapper* wrapper_;
    IFTDIDeviceFilter* filter_;
    TransportDeviceSet<IFTDIDevice, IFTDIDeviceListener> devices_;
    int lastChangeCount_ = -1;
    int updateCount_ = 0;
    bool deleteRemoved_ = true;
};

} // namespace VexaCore
