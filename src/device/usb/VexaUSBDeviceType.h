#pragma once

#include <cstdint>

namespace VexaCore {

// What a device is, in one value space for every transport. The USB model table assigns the
// libusb kinds; the device registry assigns FlyCapture, legacy-library and remote cameras.
// 0 is "not decided yet" (the model table's start value).
enum VexaUSBDeviceType : int32_t
{
    USBDeviceTypeFX3 = 1,
    USBDeviceTypeFlyCapture = 2,
    USBDeviceTypeVym = 3,
    USBDeviceTypeZelk = 4,
    USBDeviceTypeBrivo = 5,
    USBDeviceTypeSciCam = 6,
    USBDeviceTypeSonySci = 7,
    USBDeviceTypeTestCamera = 8,
    USBDeviceTypeUSB1 = 9,
    USBDeviceTypeSkylo = 10,
    USBDeviceTypeUnknown = 11,
};

} // namespace VexaCore
