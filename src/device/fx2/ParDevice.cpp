/*
 * Moves 16-bit words between the host and the bridge's parallel bus. One of the two init methods
 * must have made the bus ready before Out or In does anything. Out sends the words first and the
 * commit command after them; In announces the byte count by command, then reads the words and a
 * status byte in one transfer. The stored time-out sets how long In waits for that read, and the
 * remembered mode spares InitUsingArray a repeated send.
 */
#include "device/fx2/ParDevice.h"

#include <climits>
#include <cstring>
#include <memory>

#include "core/diagnostics/DebugHelper.h"
#include "device/fx2/ParModes.h"
#include "device/usb/ILibUSBDevice.h"

namespace VexaCore {

namespace {
constexpr unsigned char kModeBlock = 8;
constexpr unsigned char kReadRequest = 9;
constexpr unsigned char kWriteCommit = 10;
constexpr unsigned char kTimeout = 12;
constexpr unsigned char kParTimeoutSubCode = 0;
constexpr unsigned char kOutEndpoint = 0x02;
constexpr unsigned char kInEndpoint = 0x88;
constexpr int kSettingTimeoutMs = 500;
constexpr int kWriteTimeoutMs = 10000;
constexpr int kShortReadTimeoutMs = 10000;
constexpr int kLongReadTimeoutMs = 70000;
// Stored time-outs up to this still fit into the short read time-out.
constexpr int kShortReadLimitMs = 9000;

// Word counts whose byte count (plus the status byte) a single transfer length cannot hold.
constexpr unsigned int kMaxWords = (INT_MAX - 1) / 2;
} // namespace

ParDevice::ParDevice(ILibUSBDevice* device) : device_(device)
{
}

bool ParDevice::SendModeBlock(const unsigned char* block, int length)
{
    return device_->BulkTransfer(kModeBlock, true, 0, 0, 0, block, nullptr,
                                 static_cast<uint32_t>(length), 0, kSettingTimeoutMs);
}

bool ParDevice::Init(int index)
{
    int length = 0;
    // An index without a block leaves both the ready flag and the remembered mode as they were.
    const unsigned char* block = ParModes::App.GetListData(index, &length);
    if (block == nullptr)
        return false;
    ready_ = 1;
    // The list block replaces the bridge's configuration, so no named block is in force any
    // more: the next InitUsingArray must send its block whatever was sent before.
    mode_ = -1;
    return SendModeBlock(block, length);
}

bool ParDevice::InitUsingArray(ParModeInitDataType type)
{
    // Only InitUsingArray records a mode, so a match means this block was sent and no Init has
    // cleared the record since.
    if (static_cast<int32_t>(type) == mode_)
        return true;
    int length = 0;
    const unsigned char* block = ParModes::App.GetInitData(type, &length);
    if (block == nullptr)
        return false;
    if (!SendModeBlock(block, length))
        return false;
    // Recorded only after a successful send, so a block that failed to go out is not skipped on
    // the next call.
    mode_ = static_cast<int32_t>(type);
    ready_ = 1;
    return true;
}

bool ParDevice::Out(const unsigned char* data, unsigned int count, bool wait)
{
    // The limit is 1073741823 words: twice that plus the status byte is exactly INT_MAX, so the
    // casts to int below and in In cannot overflow.
    if (!ready_ || count > kMaxWords || (count > 0 && data == nullptr))
        return false;
    // libusb takes a mutable buffer for both directions; an OUT transfer only reads it.
    if (!device_->BulkWrite(kOutEndpoint, const_cast<unsigned char*>(data),
                            static_cast<int>(2 * count), kWriteTimeoutMs))
        return false;
    // Reached only when all the words went out; after a failed write nothing is committed.
    return device_->BulkTransfer(kWriteCommit, wait, 0, 0, 0, nullptr, nullptr, 0, 0,
                                 kWriteTimeoutMs);
}

bool ParDevice::In(unsigned char* buffer, unsigned int count)
{
    if (!ready_ || count > kMaxWords || (count > 0 && buffer == nullptr))
        return false;
    const unsigned int bytes = 2 * count;
    // The byte count is split over two 16-bit fields, high half first: 40000 words are 80000
    // bytes, 0x13880, sent as 1 and 0x3880.
    if (!device_->BulkTransfer(kReadRequest, false, 0, static_cast<uint16_t>(bytes >> 16),
                               static_cast<uint16_t>(bytes & 0xFFFF), nullptr, nullptr, 0, 0,
                               kSettingTimeoutMs)) {
        DebugHelper::App()->WriteLine("ParDeviceLibUSB::In - Bulk Transfer Failed!");
        return false;
    }

    // The host has to wait longer than the time-out set for the bus. Up to 9000 ms the 10000 ms
    // read is enough; above that 70000 ms outlasts even the largest 16-bit setting, 65535 ms.
    const int readTimeoutMs =
        timeoutMs_ <= kShortReadLimitMs ? kShortReadTimeoutMs : kLongReadTimeoutMs;
    // The status byte needs room that the caller's buffer does not have, hence the separate block.
    // With count 0 it is still read, alone.
    auto received = std::make_unique_for_overwrite<unsigned char[]>(bytes + 1);
    if (!device_->BulkRead(kInEndpoint, received.get(), static_cast<int>(bytes + 1),
                           static_cast<uint32_t>(readTimeoutMs))) {
        DebugHelper::App()->WriteLine("ParDeviceLibUSB::In - BulkRead Failed!");
        return false;
    }
    // With count 0 the caller's buffer may be null, which memcpy must not be given.
    if (bytes > 0)
        std::memcpy(buffer, received.get(), bytes);
    if (received[bytes] != 0) {
        DebugHelper::App()->WriteLine("ParDeviceLibUSB::In - Not OK!!");
        return false;
    }
    DebugHelper::App()->WriteLine("ParDeviceLibUSB::In - OK!!");
    return true;
}

bool ParDevice::SetTimeout(unsigned short ms)
{
    // Stored before the command goes out, so In uses the new value even when the send fails.
    timeoutMs_ = ms;
    return device_->BulkTransfer(kTimeout, false, kParTimeoutSubCode, ms, 0, nullptr, nullptr, 0,
                                 0, kSettingTimeoutMs);
}

} // namespace VexaCore
