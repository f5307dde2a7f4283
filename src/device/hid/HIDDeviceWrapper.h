#pragma once

#include <string>
#include <vector>

#include "VexaExport.h"
#include "device/hid/IHIDDeviceWrapper.h"
#include "platform/hid/IHidPlatform.h"

namespace VexaCore {

// The HID devices of a HID layer. Keeps the listing of the last ReEnumerateDevices, the entry
// of the last GetDeviceName and the path of the last GetProductNameAndSerial, which the next
// created device takes. Borrows the layer. No lock: the manager's owner serialises it.
//
// The serial query is the wheel's status request: one 65-byte report 0x00, 0x37 and 63 zeros;
// the answer's bytes 26 to 29 are the serial, little-endian, written as "%d". Both handles it
// opens are closed on every path.
class VEXA_API HIDDeviceWrapper : public IHIDDeviceWrapper
{
public:
    // Over IHidPlatform::App() as installed now.
    HIDDeviceWrapper();
    explicit HIDDeviceWrapper(Platform::IHidPlatform* platform);
    virtual ~HIDDeviceWrapper() = default;
    HIDDeviceWrapper(const HIDDeviceWrapper&) = delete;
    HIDDeviceWrapper& operator=(const HIDDeviceWrapper&) = delete;

    void ReEnumerateDevices() override;
    // A failed listing logs "SetupDiEnumDeviceInterfacesUM failed with %d" (errno) and answers
    // false.
    bool GetDeviceName(int index, char* hardwareId) override;
    bool GetProductNameAndSerial(int index, char* name, char* serial) override;
    IHIDDevice* CreateHIDDevice(int index, char* name, char* serial) override;

    static constexpr int kReportSize = 65;
    static constexpr unsigned char kStatusRequest = 0x37;

private:
    Platform::IHidPlatform* platform_;
    std::vector<Platform::HidDeviceEntry> listing_;
    bool listed_ = false;
    int listError_ = 0;
    Platform::HidDeviceEntry lastEntry_;
    std::string lastPath_;
};

} // namespace VexaCore
