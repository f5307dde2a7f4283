#pragma once

#include "VexaExport.h"

namespace VexaCore {

class IHIDDevice;

// The machine's HID devices as the HID device manager walks them: a listing, each entry's
// hardware ID, the product name and serial of the entry read last, and device objects. Text
// buffers are TransportTextSize::Caller characters. The host owns the wrapper.
class VEXA_API IHIDDeviceWrapper
{
public:
    // Takes a new listing.
    virtual void ReEnumerateDevices() = 0;
    // The hardware ID of the index-th entry; false past the end of the listing.
    virtual bool GetDeviceName(int index, char* hardwareId) = 0;
    // The product name and the wheel serial of the entry of the last GetDeviceName (index is
    // not used); false when the device cannot be opened. An unanswered serial query leaves
    // serial as it was.
    virtual bool GetProductNameAndSerial(int index, char* name, char* serial) = 0;
    // A closed device for the entry of the last GetProductNameAndSerial; the caller owns it.
    virtual IHIDDevice* CreateHIDDevice(int index, char* name, char* serial) = 0;

protected:
    ~IHIDDeviceWrapper() = default;
};

} // namespace VexaCore
