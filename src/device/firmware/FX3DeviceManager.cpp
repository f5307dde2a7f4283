#include "device/firmware/FX3DeviceManager.h"

#include <cstring>

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "core/util/StringHelper.h"
#include "device/firmware/FX3FirmwareFile.h"
#include "device/firmware/FX3ImageFile.h"
#include "device/usb/ILibUSBDevice.h"
#include "device/usb/VendorRequests.h"

namespace VexaCore {
namespace {

// Answered with 40 bytes by the camera's bridge firmware, and not by the boot loader.
constexpr uint8_t FirmwareProbeRequest = 0x22;
constexpr int RunSize = 4096;

} // namespace

FX3DeviceManager::FX3DeviceManager()
    : bootImage_(FX3FirmwareFile::Bytes()), bootImageLength_(FX3FirmwareFile::NmrByte())
{
}

FX3DeviceManager::FX3DeviceManager(const unsigned char* bootImage, int length)
    : bootImage_(bootImage), bootImageLength_(length)
{
}

bool FX3DeviceManager::Probe(ILibUSBDevice* device, bool& hasFirmware)
{
    hasFirmware = false;
    DebugHelper::App()->WriteLine("FX3 Device Found");
    if (!device->SetConfiguration(1)) {
        DebugHelper::App()->WriteLine("\tFailed: SetConfiguration");
        return false;
    }
    if (!device->ClaimInterface(0)) {
        DebugHelper::App()->WriteLine("\tFailed: ClaimInterface");
        return false;
    }
    std::memset(probe_, 0, sizeof probe_);
    if (device->ControlTransfer(VendorRequestIn, FirmwareProbeRequest, 0, 0, probe_, sizeof probe_,
                                500) == static_cast<int>(sizeof probe_)) {
        DebugHelper::App()->WriteLine("\tAlready Has Firmware!");
        hasFirmware = true;
    }
    return true;
}

bool FX3DeviceManager::HasFX3Firmware(ILibUSBDevice* device)
{
    if (device == nullptr || device->Type() != USBDeviceTypeFX3)
        return false;
    bool hasFirmware = false;
    return Probe(device, hasFirmware) && hasFirmware;
}

bool FX3DeviceManager::AddDevice(ILibUSBDevice* device)
{
    if (device == nullptr || device->Type() != USBDeviceTypeFX3)
        return false;
    bool hasFirmware = false;
    if (!Probe(device, hasFirmware) || hasFirmware)
        return false;
    ++uploadAttempts_;
    // What the boot loader does with this request is its own affair; its answer is not used.
    device->ControlTransfer(VendorRequestOut, Fx3BeforeLoadRequest, 0, 0, nullptr, 0, 100);
    if (!UploadFirmware(device)) {
        DebugHelper::App()->WriteLine("\tFailed: UploadFirmware");
        return false;
    }
    ++uploadSuccesses_;
    DebugHelper::App()->WriteLine("\tSuccess");
    return true;
}

bool FX3DeviceManager::RemoveDevice(ILibUSBDevice*)
{
    return false;
}

void FX3DeviceManager::SetFirmwareFile(const char* path)
{
    StringHelper::FormatString(firmwareFile_, sizeof firmwareFile_, "%s", path == nullptr ? "" : path);
}

bool FX3DeviceManager::UploadFirmware(ILibUSBDevice* device)
{
    FX3ImageFile image(bootImage_, bootImageLength_);
    return UploadFirmware(device, &image);
}

// Sends the image in runs of consecutive cells with data, at most 4,096 bytes each, to the
// load address of the run's first cell; a cell without data ends a run, so runs never cross
// a gap or a region. Then, for an executable image, the jump to its entry.
bool FX3DeviceManager::UploadFirmware(ILibUSBDevice* device, FX3ImageFile* image)
{
    const int count = image->GetDataLength();
    const int16_t* cells = image->GetData();
    DebugHelper::App()->WriteLine("Image File: DataLength: %d", count);
    unsigned char run[RunSize];
    int n = 0;
    for (int j = 0; j <= count; ++j) {
        const bool hasData = j < count && cells[j] >= 0;
        if ((!hasData || n == RunSize) && n > 0) {
            const uint32_t address = FX3ImageFile::UncompressAddr(j - n);
            const int moved = device->ControlTransfer(
                VendorRequestOut, BootLoadRequest, static_cast<uint16_t>(address & 0xFFFF),
                static_cast<uint16_t>(address >> 16), run, static_cast<uint16_t>(n), 1000);
            if (moved != n) {
                DebugHelper::App()->WriteLine("UpdloadFirmware Failed: %d %d", moved, n);
                return false;
            }
            ThreadSleeper::SleepMS(1);
            n = 0;
        }
        if (hasData)
            run[n++] = static_cast<unsigned char>(cells[j]);
    }
    const int32_t start = image->GetStartVector();
    if (start >= 0) {
        // The bridge jumps to the loaded program; it may leave the bus before answering.
        const uint32_t entry = static_cast<uint32_t>(start);
        device->ControlTransfer(VendorRequestOut, BootLoadRequest,
                                static_cast<uint16_t>(entry & 0xFFFF),
                                static_cast<uint16_t>(entry >> 16), nullptr, 0, 1000);
    }
    return true;
}

} // namespace VexaCore
