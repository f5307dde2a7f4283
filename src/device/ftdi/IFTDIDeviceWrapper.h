#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IFTDIDevice;

// The machine's FTDI devices as the FTDI device manager walks them. Text buffers are
// TransportTextSize::Caller characters. The host owns the wrapper.
class VEXA_API IFTDIDeviceWrapper
{
public:
    // Takes a new listing; its number of devices, 0 on failure.
    virtual int ReEnumerateDevices() = 0;
    // The description and serial of the index-th device; false when they cannot be read.
    virtual bool GetDeviceNameAndSerial(int index, char* name, char* serial) = 0;
    // An open device for the index-th entry, or null; the caller owns it.
    virtual IFTDIDevice* CreateFTDIDevice(int index, char* name, char* serial) = 0;

protected:
    ~IFTDIDeviceWrapper() = default;
};

} // namespace VexaCore
