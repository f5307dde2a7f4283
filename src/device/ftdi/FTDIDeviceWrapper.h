#pragma once

#include "VexaExport.h"
#include "device/ftdi/IFTDIDeviceWrapper.h"
#include "platform/ftdi/IFtdiPlatform.h"

namespace VexaCore {

// The FTDI devices of an FTDI layer. Reading a device's strings does not open it, so listing
// neither disturbs a device that this process already holds nor stops at a device that
// another program holds. Borrows the layer; no state of its own.
class VEXA_API FTDIDeviceWrapper : public IFTDIDeviceWrapper
{
public:
    // Over IFtdiPlatform::App() as installed now.
    FTDIDeviceWrapper();
    explicit FTDIDeviceWrapper(Platform::IFtdiPlatform* platform);
    virtual ~FTDIDeviceWrapper() = default;
    FTDIDeviceWrapper(const FTDIDeviceWrapper&) = delete;
    FTDIDeviceWrapper& operator=(const FTDIDeviceWrapper&) = delete;

    int ReEnumerateDevices() override;
    bool GetDeviceNameAndSerial(int index, char* name, char* serial) override;
    // Opens the device; it keeps the line settings of a fresh open.
    IFTDIDevice* CreateFTDIDevice(int index, char* name, char* serial) override;

private:
    Platform::IFtdiPlatform* platform_;
};

} // namespace VexaCore
