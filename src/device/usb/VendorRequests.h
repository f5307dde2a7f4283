#pragma once

#include <cstdint>

#include <libusb.h>

namespace VexaCore {

// The request types of the vendor requests that the bridges take on endpoint 0, and the
// requests of their boot loaders: one home for the values that the device layers send, built
// from libusb's own constants. (The simulators keep copies of their own: they are written from
// the protocols, not from this code.)

constexpr uint8_t VendorRequestType(libusb_endpoint_direction direction)
{
    return static_cast<uint8_t>(static_cast<int>(LIBUSB_REQUEST_TYPE_VENDOR) |
                                static_cast<int>(LIBUSB_RECIPIENT_DEVICE) |
                                static_cast<int>(direction));
}

// A vendor request to the device, host to device (0x40) and device to host (0xC0).
inline constexpr uint8_t VendorRequestOut = VendorRequestType(LIBUSB_ENDPOINT_OUT);
inline constexpr uint8_t VendorRequestIn = VendorRequestType(LIBUSB_ENDPOINT_IN);
static_assert(VendorRequestOut == 0x40 && VendorRequestIn == 0xC0);

// The chip maker's boot-load request, taken by the FX2 and the FX3 boot loaders alike: writes
// the data to the memory address in value (bits 0-15) and index (bits 16-31). On the FX3 a
// load without data jumps to that address.
inline constexpr uint8_t BootLoadRequest = 0xA0;
// Sent to an FX3 boot loader before a load; its answer is not used.
inline constexpr uint8_t Fx3BeforeLoadRequest = 0xA1;
// The FX2's CPU control register (CPUCS): 1 written through BootLoadRequest holds the 8051 in
// reset while its RAM is loaded, 0 lets it run.
inline constexpr uint16_t Fx2CpuControlAddress = 0xE600;

}   // namespace VexaCore
