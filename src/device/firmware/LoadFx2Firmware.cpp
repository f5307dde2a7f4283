/*
 * Replaces the program of an FX2 bridge by control transfers in a fixed sequence: CPU stop, blocks
 * in ascending address order, CPU start. The one-argument overload passes the shared built-in
 * image to the other, which does all the work.
 */
#include "device/firmware/LoadFx2Firmware.h"

#include <cstring>

#include "core/diagnostics/DebugHelper.h"
#include "device/firmware/Fx2FirmwareImage.h"
#include "device/usb/ILibUSBDevice.h"
#include "device/usb/VendorRequests.h"

namespace VexaCore {
namespace {

constexpr uint16_t BlockSize = 128;

bool WriteCpuControl(ILibUSBDevice* device, unsigned char value)
{
    // The transfer returns the bytes moved, so anything but 1 counts as failure.
    return device->ControlTransfer(VendorRequestOut, BootLoadRequest, Fx2CpuControlAddress, 0,
                                   &value, 1, 0) == 1;
}

} // namespace

bool LoadFx2Firmware(ILibUSBDevice* device)
{
    return LoadFx2Firmware(device, Fx2FirmwareImage::App());
}

bool LoadFx2Firmware(ILibUSBDevice* device, const Fx2FirmwareImage& image)
{
    // The CPU must stop first, or it would execute RAM that is being overwritten.
    if (!WriteCpuControl(device, 0x01)) {
        DebugHelper::App()->WriteLine("FH Failed: StopFirmware");
        return false;
    }
    for (uint32_t i = 0; i < image.blocks; ++i) {
        // A copy, because the transfer takes a writable buffer and the image is shared.
        unsigned char block[BlockSize];
        std::memcpy(block, image.data.data() + static_cast<size_t>(i) * BlockSize, BlockSize);
        // Block 3 goes to address 384. The 16-bit address limits an image to 512 blocks, the last
        // at 65408.
        if (device->ControlTransfer(VendorRequestOut, BootLoadRequest,
                                    static_cast<uint16_t>(i * BlockSize), 0, block, BlockSize,
                                    0) != BlockSize) {
            DebugHelper::App()->WriteLine("FH Failed: SendControlMessage %d", static_cast<int>(i));
            return false;
        }
    }
    if (!WriteCpuControl(device, 0x00)) {
        DebugHelper::App()->WriteLine("FH Failed: StartFirmware");
        return false;
    }
    return true;
}

} // namespace VexaCore
