/*
 * Carries commands, value reads and image data between the camera code and the FX3 bridge.
 * Commands and word answers share one ten-byte buffer, so the lock must be held from the first
 * write into it until the last word is copied out. A value read takes two control transfers, one
 * to select the code and one to fetch the answer. Image data has two paths: DownloadPixels holds
 * the lock and gives up when the stream stalls, while ReadPixels runs unlocked until it is
 * complete or cancelled.
 */
#include "device/fx3/FX3Device.h"

#include <algorithm>

#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ScopedLock.h"
#include "core/threading/ThreadSleeper.h"
#include "core/util/BytesHelper.h"
#include "device/usb/BulkReadLimit.h"
#include "device/usb/ILibUSBDevice.h"
#include "device/usb/VendorRequests.h"
#include "platform/PlatformClock.h"

namespace VexaCore {

using Platform::PlatformClock;

namespace {

constexpr int RequestCommand = 0x90;
constexpr int RequestValueAnswer = 0x91;
constexpr int RequestValueSelect = 0x92;
constexpr int RequestResetFPGA = 0x31;
constexpr int RequestA1 = 0xA1;
constexpr int RequestDebugInfo = 0xB1;
constexpr int RequestDebugBlock = 0xC1;
constexpr int RequestDebugBuffer = 0xC3;
constexpr int RequestDebugCounters = 0xC4;

constexpr double BytesPerMB = 1048576.0;

// Turns a tick difference into milliseconds in floating point, so fractions survive: 2500 ticks at
// 1000000 per second give 2.5.
double MsBetween(int64_t from, int64_t to, int64_t frequency)
{
    return static_cast<double>(to - from) * 1000.0 / static_cast<double>(frequency);
}

} // namespace

std::atomic<bool> FX3Device::limitedBulkReads_{false};

FX3Device::FX3Device(ILibUSBDevice* device)
    : device_(device),
      counterFrequency_(PlatformClock::PerformanceFrequency()),
      lastProgress_(PlatformClock::PerformanceCounter()),
      flushArea_(new unsigned char[FlushAreaSize]),
      reports_(this)
{
    limitedBulkReads_.store(false);
}

FX3Device::~FX3Device() = default;

// --- Requests ---

bool FX3Device::Request(unsigned char type, int request, unsigned char* data, uint16_t length,
                        uint32_t timeoutMs)
{
    if (data == nullptr && length > 0)
        return false;
    int result = device_->ControlTransfer(type, static_cast<uint8_t>(request & 0xFF), 0, 0, data,
                                          length, timeoutMs);
    // Only the exact length counts as success, so a short transfer fails just as an error code
    // does.
    return result == static_cast<int>(length);
}

bool FX3Device::SendCommandBuffer(int length)
{
    return Request(VendorRequestOut, RequestCommand, command_, static_cast<uint16_t>(length),
                   RequestTimeoutMs);
}

bool FX3Device::ReadValue(uint16_t code, unsigned char* destination, uint16_t length)
{
    if (destination == nullptr && length > 0)
        return false;
    // The code is sent before the answer arrives, which is why destination may be this same
    // command buffer.
    BytesHelper::SetUInt16(command_, 0, code, false);
    if (!Request(VendorRequestOut, RequestValueSelect, command_, 2, RequestTimeoutMs))
        return false;
    return Request(VendorRequestIn, RequestValueAnswer, destination, length, RequestTimeoutMs);
}

bool FX3Device::ReadWords(uint16_t code, int words)
{
    // The buffer holds ten bytes, so words must not exceed 5; the callers here ask for 1 to 4.
    if (ReadValue(code, command_, static_cast<uint16_t>(2 * words)))
        return true;
    DebugHelper::App()->WriteLine("GetValue %x Failed", static_cast<unsigned>(code));
    return false;
}

uint16_t FX3Device::Word(int index) const
{
    // Meaningful only after a successful ReadWords and under the same lock hold, since the next
    // command overwrites the buffer. Word 3 is read from offset 6.
    return BytesHelper::GetUInt16(command_, 2 * index, false);
}

// --- Commands ---

bool FX3Device::SendCommand(uint16_t code)
{
    ScopedLock<VexaLock> hold(lock_);
    BytesHelper::SetUInt16(command_, 0, code, false);
    return SendCommandBuffer(2);
}

bool FX3Device::SendCommandBytes(uint16_t code, uint16_t n, const unsigned char* bytes)
{
    // The buffer holds the code and eight argument bytes; more would overrun it.
    if (n > MaxCommandBytes || (bytes == nullptr && n > 0))
        return false;
    ScopedLock<VexaLock> hold(lock_);
    BytesHelper::SetUInt16(command_, 0, code, false);
    // The bytes go out exactly as given. With the maximum of 8 the message is 2 + 8 = 10 bytes and
    // fills the buffer.
    std::copy(bytes, bytes + n, command_ + 2);
    return SendCommandBuffer(2 + n);
}

bool FX3Device::SendCommand(uint16_t code, uint16_t arg1, uint16_t arg2, uint16_t arg3,
                            uint16_t arg4)
{
    ScopedLock<VexaLock> hold(lock_);
    // Each setter returns the next free offset, so the final pos is also the message length. Four
    // arguments take it through 2, 4, 6 and 8 to 10, the full buffer.
    int pos = BytesHelper::SetUInt16(command_, 0, code, false);
    pos = BytesHelper::SetUInt16(command_, pos, arg1, false);
    pos = BytesHelper::SetUInt16(command_, pos, arg2, false);
    pos = BytesHelper::SetUInt16(command_, pos, arg3, false);
    pos = BytesHelper::SetUInt16(command_, pos, arg4, false);
    return SendCommandBuffer(pos);
}

bool FX3Device::SendCommand(uint16_t code, uint16_t arg1, uint16_t arg2, uint16_t arg3)
{
    ScopedLock<VexaLock> hold(lock_);
    int pos = BytesHelper::SetUInt16(command_, 0, code, false);
    pos = BytesHelper::SetUInt16(command_, pos, arg1, false);
    pos = BytesHelper::SetUInt16(command_, pos, arg2, false);
    pos = BytesHelper::SetUInt16(command_, pos, arg3, false);
    return SendCommandBuffer(pos);
}

bool FX3Device::SendCommand(uint16_t code, uint16_t arg1, uint16_t arg2)
{
    ScopedLock<VexaLock> hold(lock_);
    int pos = BytesHelper::SetUInt16(command_, 0, code, false);
    pos = BytesHelper::SetUInt16(command_, pos, arg1, false);
    pos = BytesHelper::SetUInt16(command_, pos, arg2, false);
    return SendCommandBuffer(pos);
}

bool FX3Device::SendCommand(uint16_t code, uint16_t arg1)
{
    ScopedLock<VexaLock> hold(lock_);
    int pos = BytesHelper::SetUInt16(command_, 0, code, false);
    pos = BytesHelper::SetUInt16(command_, pos, arg1, false);
    return SendCommandBuffer(pos);
}

bool FX3Device::SendCommand32(uint16_t code, int32_t value)
{
    ScopedLock<VexaLock> hold(lock_);
    int pos = BytesHelper::SetUInt16(command_, 0, code, false);
    // The code and the 32-bit value together make a six-byte message.
    pos = BytesHelper::SetInt32(command_, pos, value);
    return SendCommandBuffer(pos);
}

// --- Values ---

bool FX3Device::GetFlag(uint16_t code, bool& flag)
{
    uint16_t word = 0;
    bool ok = GetValue(code, word);
    // Only a word of exactly 1 sets the flag; 2 reads as false, and so does a failed read, which
    // the return value tells apart.
    flag = ok && word == 1;
    return ok;
}

bool FX3Device::GetValueBytes(uint16_t code, uint16_t length, unsigned char* buffer)
{
    ScopedLock<VexaLock> hold(lock_);
    // The answer goes straight into the caller's buffer, so length is not bound by the command
    // buffer.
    if (ReadValue(code, buffer, length))
        return true;
    DebugHelper::App()->WriteLine("GetValue %x Failed", static_cast<unsigned>(code));
    return false;
}

bool FX3Device::GetValue(uint16_t code, uint16_t& value1, uint16_t& value2, uint16_t& value3,
                         uint16_t& value4)
{
    ScopedLock<VexaLock> hold(lock_);
    // On failure the output arguments keep their old values; the shorter overloads behave the same
    // way.
    if (!ReadWords(code, 4))
        return false;
    value1 = Word(0);
    value2 = Word(1);
    value3 = Word(2);
    value4 = Word(3);
    return true;
}

bool FX3Device::GetValue(uint16_t code, uint16_t& value1, uint16_t& value2, uint16_t& value3)
{
    ScopedLock<VexaLock> hold(lock_);
    if (!ReadWords(code, 3))
        return false;
    value1 = Word(0);
    value2 = Word(1);
    value3 = Word(2);
    return true;
}

bool FX3Device::GetValue(uint16_t code, uint16_t& value1, uint16_t& value2)
{
    ScopedLock<VexaLock> hold(lock_);
    if (!ReadWords(code, 2))
        return false;
    value1 = Word(0);
    value2 = Word(1);
    return true;
}

bool FX3Device::GetValue(uint16_t code, uint16_t& value1)
{
    ScopedLock<VexaLock> hold(lock_);
    if (!ReadWords(code, 1))
        return false;
    value1 = Word(0);
    return true;
}

bool FX3Device::GetValue32(uint16_t code, uint32_t& value)
{
    ScopedLock<VexaLock> hold(lock_);
    // Unlike the word overloads, a failure here is returned without being logged.
    if (!ReadValue(code, command_, 4))
        return false;
    value = BytesHelper::GetUInt32(command_, 0);
    return true;
}

// --- Raw requests ---

bool FX3Device::VendorOut(int request, const unsigned char* data, uint16_t length)
{
    ScopedLock<VexaLock> hold(lock_);
    // libusb takes a mutable pointer for both directions; an OUT request only reads it.
    return Request(VendorRequestOut, request, const_cast<unsigned char*>(data), length,
                   RequestTimeoutMs);
}

bool FX3Device::VendorIn(int request, unsigned char* buffer, uint16_t length)
{
    // The lock is recursive, so the diagnostic getters can call this while already holding it.
    ScopedLock<VexaLock> hold(lock_);
    return Request(VendorRequestIn, request, buffer, length, RequestTimeoutMs);
}

bool FX3Device::VendorRequestA1()
{
    // The result of the transfer is not looked at; the return value is true either way.
    device_->ControlTransfer(VendorRequestOut, RequestA1, 0, 0, nullptr, 0, RequestA1TimeoutMs);
    return true;
}

bool FX3Device::ResetFPGA()
{
    // The request has no data stage, so a transferred count of zero is the success value.
    return device_->ControlTransfer(VendorRequestOut, RequestResetFPGA, 0, 0, nullptr, 0,
                                    RequestTimeoutMs) == 0;
}

bool FX3Device::ExchangeValue(uint16_t argument, uint16_t& value)
{
    // The argument is sent and the answer read back under the same code. If the send fails, no
    // read is made and value stays as it was.
    if (!SendCommand(ExchangeCode, argument))
        return false;
    return GetValue(ExchangeCode, value);
}

// --- Image data ---

int FX3Device::ChunkFor(int bytesLeft)
{
    // The smallest of three bounds wins. With 200000 bytes left, a process-wide limit of 100000
    // and the flag set, the result is 65536; with 3000 left it is 3000.
    int chunk = std::min(bytesLeft, BulkReadLimit::Get());
    if (limitedBulkReads_.load() && chunk > LimitedBulkReadSize)
        chunk = LimitedBulkReadSize;
    return chunk;
}

// Reads until all pixels are in, the stream dries up or nothing arrives for too long. It returns
// true in each of these cases, so the caller must compare received with n.
bool FX3Device::DownloadPixels(int n, uint16_t* buffer, int& received)
{
    ScopedLock<VexaLock> hold(lock_);
    const IVexaDebug* log = DebugHelper::App();
    received = 0;
    if (n <= 0 || buffer == nullptr) {
        log->WriteLine("DownloadPixels: %d %d", 0, 0);
        return true;
    }
    unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer);
    const int expected = 2 * n;
    int bytesLeft = expected;
    int receivedBytes = 0;
    int emptyReads = 0;
    bool started = false;
    bool timedOut = true;

    lastProgress_ = PlatformClock::PerformanceCounter();
    downloadWatch_.Reset();
    log->WriteLine("Download Loop %dms %d", downloadWatch_.EllapsedMS(), bytesLeft);

    // The limit bounds a stall, not the whole download, because progress restarts the window. It
    // is tested only between reads, so a read already under way can run past it.
    while (MsBetween(lastProgress_, PlatformClock::PerformanceCounter(), counterFrequency_) <=
           NoProgressLimitMs) {
        const int chunk = ChunkFor(bytesLeft);
        int transferred = 0;
        const int64_t readStart = PlatformClock::PerformanceCounter();
        // A failed read may still have moved bytes; only the count matters here.
        device_->BulkRead(ImageEndpoint, bytes + receivedBytes, chunk, transferred,
                          ImageReadTimeoutMs);
        const int64_t readEnd = PlatformClock::PerformanceCounter();

        double readRate = -1.0;
        double progressRate = -1.0;
        const double readMs = MsBetween(readStart, readEnd, counterFrequency_);
        // Very short reads give no useful rate and are logged as -1. Otherwise 1048576 bytes in 10
        // ms is 100 MB/s; the second rate also counts the idle time since the last progress.
        if (readMs >= 1.0) {
            const double mb = transferred / BytesPerMB;
            readRate = mb / (readMs / 1000.0);
            progressRate = mb / (MsBetween(lastProgress_, readEnd, counterFrequency_) / 1000.0);
        }

        if (transferred <= 0) {
            // Reads before the first data count too, so a stream that starts late may end
            // early; the caller judges the download by the pixel count.
            ++emptyReads;
            // Before the first data an empty read does not restart the window, so a stream that
            // never starts ends by the time limit.
            if (started) {
                log->WriteLine("Finished Early: Len = 0");
                // The count is never reset by data. With 4 empty reads before the start, the
                // second empty read after it is the sixth and ends the loop; with 10 before, the
                // first one does.
                if (emptyReads > MaxEmptyReads) {
                    timedOut = false;
                    break;
                }
                ThreadSleeper::SleepMS(1);
                // Once data has flowed, empty reads restart the window, so the end comes from
                // their count and not from the clock.
                lastProgress_ = PlatformClock::PerformanceCounter();
            }
        } else {
            lastProgress_ = PlatformClock::PerformanceCounter();
            if (emptyReads != 0)
                log->WriteLine("Download: NO BYTES! %d", emptyReads);
            started = true;
            // A short read is only logged; the next chunk is worked out again from what is left.
            if (transferred != chunk)
                log->WriteLine("Less than len! %d %d %d", transferred, chunk, chunk - transferred);
            receivedBytes += transferred;
            if (receivedBytes == expected)
                log->WriteLine("Hello");
            bytesLeft -= transferred;
            log->WriteLine("Download: Remaining: %d (%.2f MB/s) (%.2f MB/s)", bytesLeft, readRate,
                           progressRate);
            if (bytesLeft <= 0) {
                log->WriteLine("Image Finished");
                timedOut = false;
                break;
            }
        }
        log->WriteLine("Download Loop %dms %d", downloadWatch_.EllapsedMS(), bytesLeft);
    }

    if (timedOut)
        log->WriteLine("Download Image Timeout! %d", bytesLeft);
    log->WriteLine("DownloadPixels: %d %d", receivedBytes, 0);
    // Whole pixels only: 7 bytes count as 3.
    received = receivedBytes / 2;
    return true;
}

bool FX3Device::ReadPixels(int n, uint16_t* buffer)
{
    // A cancel that came before this line is forgotten; only one made during the read takes
    // effect.
    keepReading_.store(true);
    // Zero pixels succeed even with a null buffer, while a negative count or a null buffer
    // otherwise fails.
    if (n <= 0 || buffer == nullptr)
        return n == 0;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(buffer);
    int bytesLeft = 2 * n;
    int position = 0;
    do {
        int transferred = 0;
        bool ok = device_->BulkRead(ImageEndpoint, bytes + position, ChunkFor(bytesLeft),
                                    transferred, ImageReadTimeoutMs);
        // A read that timed out may still have moved bytes: they are part of the image, so
        // the position follows them whatever the read reported.
        if (transferred > 0) {
            position += transferred;
            bytesLeft -= transferred;
        }
        // Completion is tested before the cancel flag, so a full image returns true even if a
        // cancel arrived during the last read.
        if (bytesLeft <= 0)
            return true;
        // There is no overall time limit: failed reads are retried after this pause until
        // CancelRead is called. A cancel may therefore wait for one read timeout plus the pause,
        // about 200 ms.
        if (!ok)
            ThreadSleeper::SleepMS(100);
    } while (keepReading_.load());
    return false;
}

void FX3Device::CancelRead()
{
    // This only sets a flag, so a bulk read already under way finishes first.
    keepReading_.store(false);
}

void FX3Device::FlushImageData()
{
    ScopedLock<VexaLock> hold(lock_);
    const IVexaDebug* log = DebugHelper::App();
    // Stale image bytes go into a scratch area and are discarded until a read fails or brings
    // nothing. The short timeout keeps that last read brief.
    for (;;) {
        int transferred = 0;
        bool ok = device_->BulkRead(ImageEndpoint, flushArea_.get(), FlushAreaSize, transferred,
                                    FlushReadTimeoutMs);
        if (!ok || transferred <= 0)
            break;
        log->WriteLine("Flushed Data %d!", transferred);
    }
    ThreadSleeper::SleepMS(10);
}

// --- Diagnostics ---

const unsigned char* FX3Device::GetDebugInfo(int& length)
{
    ScopedLock<VexaLock> hold(lock_);
    // The length is the fixed block size, not the number of bytes read. The returned pointer
    // refers to a member that the next call overwrites, so callers must copy what they want to
    // keep.
    length = DebugInfoSize;
    VendorIn(RequestDebugInfo, debugInfo_, DebugInfoSize);
    return debugInfo_;
}

const unsigned char* FX3Device::GetDebugBlock(int& length)
{
    ScopedLock<VexaLock> hold(lock_);
    length = DebugBlockSize;
    VendorIn(RequestDebugBlock, debugBlock_, DebugBlockSize);
    return debugBlock_;
}

const unsigned char* FX3Device::GetDebugBuffer(int& length)
{
    ScopedLock<VexaLock> hold(lock_);
    length = DebugBufferSize;
    VendorIn(RequestDebugBuffer, debugBuffer_, DebugBufferSize);
    return debugBuffer_;
}

void FX3Device::GetDebugCounters(uint32_t& counter1, uint32_t& counter2, uint32_t& counter3,
                                 uint32_t& counter4)
{
    ScopedLock<VexaLock> hold(lock_);
    VendorIn(RequestDebugCounters, debugCounters_, DebugCountersSize);
    // Four 32-bit counters lie back to back at offsets 0, 4, 8 and 12, which fills the 16-byte
    // block.
    counter1 = BytesHelper::GetUInt32(debugCounters_, 0);
    counter2 = BytesHelper::GetUInt32(debugCounters_, 4);
    counter3 = BytesHelper::GetUInt32(debugCounters_, 8);
    counter4 = BytesHelper::GetUInt32(debugCounters_, 12);
}

IFX3ErrorReports* FX3Device::GetErrorReports()
{
    // The reports remain owned by this object, so the pointer must not be deleted or used after it
    // is gone.
    return &reports_;
}

} // namespace VexaCore
