/*
 * Lists HID devices and identifies them in steps that share state. ReEnumerateDevices takes a
 * snapshot, GetDeviceName picks an entry from it, GetProductNameAndSerial queries that entry over
 * temporary handles and keeps its path, and CreateHIDDevice builds a closed device on that path.
 * The last two ignore their index argument, so the calls must run in this order for one entry
 * before moving to the next.
 */
#include "device/hid/HIDDeviceWrapper.h"

#include <cerrno>
#include <cstdint>

#include "core/diagnostics/DebugHelper.h"
#include "core/util/StringHelper.h"
#include "device/hid/HIDDeviceWindows.h"
#include "device/hid/TransportText.h"
#include "device/hid/TransportTextSize.h"

namespace VexaCore {

using Platform::HidHandle;
using Platform::IHidPlatform;
using Platform::kNoHidHandle;

namespace {

// The product string buffer: 126 bytes of UTF-16 text.
constexpr int kProductUnits = 63;
// Position of the lowest serial byte in the reply; bytes 26 to 29 are read, so kReportSize must be
// at least 30.
constexpr int kSerialOffset = 26;

// Closes whichever handles were opened, on every path out.
class HandlePair
{
public:
    explicit HandlePair(IHidPlatform* platform) : platform_(platform) {}
    ~HandlePair()
    {
        if (write != kNoHidHandle)
            platform_->Close(write);
        if (read != kNoHidHandle)
            platform_->Close(read);
    }
    // A copy would close the same handles a second time.
    HandlePair(const HandlePair&) = delete;
    HandlePair& operator=(const HandlePair&) = delete;

    bool Open(const char* path)
    {
        // When the second open fails, the first handle stays in write and the destructor closes
        // it.
        return platform_->Open(path, &write) && platform_->Open(path, &read);
    }

    HidHandle write = kNoHidHandle;
    HidHandle read = kNoHidHandle;

private:
    IHidPlatform* platform_;
};

} // namespace

HIDDeviceWrapper::HIDDeviceWrapper() : HIDDeviceWrapper(IHidPlatform::App())
{
}

HIDDeviceWrapper::HIDDeviceWrapper(IHidPlatform* platform)
    : platform_(platform != nullptr ? platform : IHidPlatform::App())
{
}

void HIDDeviceWrapper::ReEnumerateDevices()
{
    // Cleared first so that listError_ cannot pick up a stale value from an earlier call.
    errno = 0;
    listed_ = platform_->Enumerate(&listing_);
    listError_ = errno;
    if (!listed_)
        listing_.clear();
}

bool HIDDeviceWrapper::GetDeviceName(int index, char* hardwareId)
{
    // A failed listing and the end of a good one both answer false, which ends the caller's loop;
    // only the failure is logged.
    if (!listed_) {
        DebugHelper::App()->WriteLine("SetupDiEnumDeviceInterfacesUM failed with %d", listError_);
        return false;
    }
    if (index < 0 || index >= static_cast<int>(listing_.size()))
        return false;
    lastEntry_ = listing_[static_cast<size_t>(index)];
    TransportText::CopyCaller(hardwareId, lastEntry_.hardwareId.c_str());
    return true;
}

bool HIDDeviceWrapper::GetProductNameAndSerial(int, char* name, char* serial)
{
    lastPath_ = lastEntry_.path;
    HandlePair handles(platform_);
    if (!handles.Open(lastPath_.c_str()))
        return false;

    // The extra zeroed element keeps the text terminated even if all 63 units are filled. Without
    // a product string, name keeps what the caller put there.
    wchar_t product[kProductUnits + 1] = {};
    if (platform_->ProductString(handles.write, product, kProductUnits))
        StringHelper::NarrowCopy(name, TransportTextSize::Caller, product, kProductUnits);

    unsigned char report[kReportSize] = {};
    report[1] = kStatusRequest;
    // A failed status exchange still answers true with serial untouched, so a device that opens
    // but does not reply is listed all the same.
    if (platform_->Write(handles.write, report, kReportSize) != kReportSize)
        return true;
    unsigned char reply[kReportSize] = {};
    if (platform_->Read(handles.read, reply, kReportSize, Platform::kHidReadTimeoutMs) !=
        kReportSize)
        return true;
    // Little-endian: bytes 78 56 34 12 (hex) give 0x12345678, printed as 305419896. The casts come
    // before the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed int.
    // Printing is signed, so four FF bytes give -1.
    uint32_t value = static_cast<uint32_t>(reply[kSerialOffset]) |
        static_cast<uint32_t>(reply[kSerialOffset + 1]) << 8 |
        static_cast<uint32_t>(reply[kSerialOffset + 2]) << 16 |
        static_cast<uint32_t>(reply[kSerialOffset + 3]) << 24;
    StringHelper::FormatString(serial, TransportTextSize::Caller, "%d",
                               static_cast<int32_t>(value));
    return true;
}

// The caller owns the result. The query's handles are already closed by now, so the device must be
// opened before use.
IHIDDevice* HIDDeviceWrapper::CreateHIDDevice(int, char* name, char* serial)
{
    return new HIDDeviceWindows(name, serial, lastPath_.c_str(), platform_);
}

} // namespace VexaCore
