/*
 * Plays an FX3 device from memory. An operation first goes to the script, before mutex_ is taken,
 * and most stop there when it refuses. Value getters all pass through ReadValue, which reads the
 * same code-to-bytes store that commands and SetValue fill. Pixel reads wait on changed_, which
 * SetFrame, HoldReads and CancelRead signal, and which also tells WaitUntilReading that a read has
 * begun.
 */
#include "support/devices/FakeFX3Device.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace VexaTest {

namespace {

// Emits the low byte first: 0x1234 in 2 bytes gives 34 12.
WireBytes LittleEndian(uint32_t value, int bytes)
{
    WireBytes out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return out;
}

// N counts the extra end byte, so at most N - 1 bytes are copied and the last stays zero. Filling
// first clears what a longer earlier block left behind.
template <size_t N>
void CopyBlock(std::array<unsigned char, N>& block, const WireBytes& bytes)
{
    block.fill(0);
    std::copy_n(bytes.begin(), std::min(bytes.size(), N - 1), block.begin());
}

}   // namespace

// reports_ keeps a reference to script_, so script_ must stay declared before it in the class.
FakeFX3Device::FakeFX3Device(CallJournal* journal, std::string label)
    : script_(journal, std::move(label)), reports_(script_)
{}

std::string FakeFX3Device::VendorKey(const char* op, int request)
{
    // Masking makes requests that differ above the low byte share one key: 0x1B5 and 0xB5 both
    // give 181.
    return std::string(op) + ":" + std::to_string(request & 0xFF);
}

// --- Commands

bool FakeFX3Device::SendCommand(uint16_t code)
{
    return script_.Call("SendCommand", {code}).ok;
}

bool FakeFX3Device::SendCommandBytes(uint16_t code, uint16_t n, const unsigned char* bytes)
{
    return script_.Call("SendCommandBytes", {code, n}, BytesOf(bytes, n)).ok;
}

bool FakeFX3Device::SendCommand(uint16_t code, uint16_t arg1, uint16_t arg2, uint16_t arg3,
                                uint16_t arg4)
{
    // Of the SendCommand overloads, just the one with a single argument stores a value; the others
    // leave the store as it is.
    return script_.Call("SendCommand", {code, arg1, arg2, arg3, arg4}).ok;
}

bool FakeFX3Device::SendCommand(uint16_t code, uint16_t arg1, uint16_t arg2, uint16_t arg3)
{
    return script_.Call("SendCommand", {code, arg1, arg2, arg3}).ok;
}

bool FakeFX3Device::SendCommand(uint16_t code, uint16_t arg1, uint16_t arg2)
{
    return script_.Call("SendCommand", {code, arg1, arg2}).ok;
}

bool FakeFX3Device::SendCommand(uint16_t code, uint16_t arg1)
{
    if (!script_.Call("SendCommand", {code, arg1}).ok)
        return false;
    // Reached only after the script accepts, so a refused command keeps the code's earlier value.
    Store(code, LittleEndian(arg1, 2));
    return true;
}

bool FakeFX3Device::SendCommand32(uint16_t code, int32_t value)
{
    if (!script_.Call("SendCommand32", {code, value}).ok)
        return false;
    Store(code, LittleEndian(static_cast<uint32_t>(value), 4));
    return true;
}

void FakeFX3Device::Store(uint16_t code, WireBytes bytes)
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (storeCommands_)
        values_[code] = std::move(bytes);
}

// --- Values

bool FakeFX3Device::ReadValue(const char* op, std::vector<int64_t> ints, int bytes, WireBytes& out)
{
    // The code is taken out before ints is moved into the script call.
    const uint16_t code = static_cast<uint16_t>(ints.at(0));
    if (!script_.Call(op, std::move(ints)).ok)
        return false;
    std::lock_guard<std::mutex> hold(mutex_);
    // A read the script refused has already returned, so it does not use up one of the failures
    // set with FailValue.
    if (int& left = failValues_[code]; left > 0) {
        --left;
        return false;
    }
    // The result always has the requested size: a shorter stored value is padded with zeros, a
    // longer one is cut. After SendCommand(code, 0x1234), a 4-byte read gives 34 12 00 00, so
    // GetValue32 answers 0x1234.
    out.assign(static_cast<size_t>(std::max(bytes, 0)), 0);
    auto found = values_.find(code);
    if (found != values_.end())
        std::copy_n(found->second.begin(), std::min(found->second.size(), out.size()), out.begin());
    return true;
}

bool FakeFX3Device::GetWords(const char* op, uint16_t code, int n, uint16_t* words)
{
    WireBytes bytes;
    if (!ReadValue(op, {code}, 2 * n, bytes))
        return false;
    for (int i = 0; i < n; ++i)
        words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return true;
}

bool FakeFX3Device::GetFlag(uint16_t code, bool& flag)
{
    uint16_t word = 0;
    const bool ok = GetWords("GetFlag", code, 1, &word);
    // Only the word 1 counts as set; a stored 2 reads as false although the call succeeds.
    flag = ok && word == 1;
    return ok;
}

bool FakeFX3Device::GetValueBytes(uint16_t code, uint16_t length, unsigned char* buffer)
{
    WireBytes bytes;
    if (!ReadValue("GetValueBytes", {code, length}, length, bytes))
        return false;
    // A null buffer skips the copy but the read still succeeds, and it still counts against
    // FailValue.
    if (buffer != nullptr && length > 0)
        std::memcpy(buffer, bytes.data(), length);
    return true;
}

bool FakeFX3Device::GetValue(uint16_t code, uint16_t& value1, uint16_t& value2, uint16_t& value3,
                             uint16_t& value4)
{
    // The words land in a local array first, so a failed read leaves the caller's values
    // untouched.
    uint16_t words[4];
    if (!GetWords("GetValue", code, 4, words))
        return false;
    value1 = words[0];
    value2 = words[1];
    value3 = words[2];
    value4 = words[3];
    return true;
}

bool FakeFX3Device::GetValue(uint16_t code, uint16_t& value1, uint16_t& value2, uint16_t& value3)
{
    uint16_t words[3];
    if (!GetWords("GetValue", code, 3, words))
        return false;
    value1 = words[0];
    value2 = words[1];
    value3 = words[2];
    return true;
}

bool FakeFX3Device::GetValue(uint16_t code, uint16_t& value1, uint16_t& value2)
{
    uint16_t words[2];
    if (!GetWords("GetValue", code, 2, words))
        return false;
    value1 = words[0];
    value2 = words[1];
    return true;
}

bool FakeFX3Device::GetValue(uint16_t code, uint16_t& value1)
{
    return GetWords("GetValue", code, 1, &value1);
}

bool FakeFX3Device::GetValue32(uint16_t code, uint32_t& value)
{
    uint16_t words[2];
    if (!GetWords("GetValue32", code, 2, words))
        return false;
    // The second word is the high half: words 0x5678 and 0x1234 give 0x12345678. The cast keeps
    // the shift unsigned, as a high word of 0x8000 or more would not fit a signed int.
    value = words[0] | static_cast<uint32_t>(words[1]) << 16;
    return true;
}

void FakeFX3Device::SetValue(uint16_t code, const std::vector<uint16_t>& words)
{
    WireBytes bytes;
    for (uint16_t word : words) {
        bytes.push_back(static_cast<unsigned char>(word));
        bytes.push_back(static_cast<unsigned char>(word >> 8));
    }
    SetValueBytes(code, std::move(bytes));
}

// Writes the store whatever SetStoreCommands says; that switch governs commands alone.
void FakeFX3Device::SetValueBytes(uint16_t code, WireBytes bytes)
{
    std::lock_guard<std::mutex> hold(mutex_);
    values_[code] = std::move(bytes);
}

WireBytes FakeFX3Device::ValueBytes(uint16_t code) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = values_.find(code);
    return found == values_.end() ? WireBytes() : found->second;
}

void FakeFX3Device::SetStoreCommands(bool on)
{
    std::lock_guard<std::mutex> hold(mutex_);
    storeCommands_ = on;
}

void FakeFX3Device::FailValue(uint16_t code, int k)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Replaces any failures still pending rather than adding to them; 0 or less clears them.
    failValues_[code] = std::max(k, 0);
}

// --- Vendor requests

bool FakeFX3Device::VendorOut(int request, const unsigned char* data, uint16_t length)
{
    return script_
        .Call("VendorOut", {request, length}, BytesOf(data, length),
              VendorKey("VendorOut", request))
        .ok;
}

bool FakeFX3Device::VendorIn(int request, unsigned char* buffer, uint16_t length)
{
    const FakeAnswer reply =
        script_.Call("VendorIn", {request, length}, {}, VendorKey("VendorIn", request));
    // The script's refusal is tested first, so the buffer is not filled from a refused reply.
    return reply.ok && CopyReply(reply.bytes, buffer, length) == length;
}

void FakeFX3Device::PushVendorIn(int request, WireBytes reply, bool ok)
{
    // Uses the same key as VendorIn looks up, so replies for one request do not answer another.
    script_.Push(VendorKey("VendorIn", request), FakeAnswer::Reply(std::move(reply), ok));
}

void FakeFX3Device::PushVendorOut(int request, bool ok)
{
    script_.Push(VendorKey("VendorOut", request), FakeAnswer::Ok(ok));
}

bool FakeFX3Device::VendorRequestA1()
{
    return script_.Call("VendorRequestA1").ok;
}

bool FakeFX3Device::ResetFPGA()
{
    return script_.Call("ResetFPGA").ok;
}

bool FakeFX3Device::ExchangeValue(uint16_t argument, uint16_t& value)
{
    if (!script_.Call("ExchangeValue", {argument}).ok)
        return false;
    value = argument;
    return true;
}

// --- Image data

bool FakeFX3Device::DownloadPixels(int n, uint16_t* buffer, int& received)
{
    // The verdict is deliberately unused here: the call succeeds even when the script answers a
    // refusal.
    script_.Call("DownloadPixels", {n});
    std::lock_guard<std::mutex> hold(mutex_);
    // Limits the count to what the frame holds: 150 asked of a 100-pixel frame gives 100, and a
    // negative n gives 0.
    const int count = std::clamp(n, 0, static_cast<int>(frame_.size()));
    if (buffer != nullptr && count > 0)
        std::copy_n(frame_.begin(), count, buffer);
    received = buffer == nullptr ? 0 : count;
    return true;
}

bool FakeFX3Device::ReadPixels(int n, uint16_t* buffer)
{
    {
        // As FX3Device: a read starts uncancelled.
        std::lock_guard<std::mutex> hold(mutex_);
        // Cleared before the script call, so a CancelRead that arrives while the script is
        // answering still ends this read.
        cancelled_ = false;
    }
    if (!script_.Call("ReadPixels", {n}).ok)
        return false;
    // Zero pixels succeed at once without waiting; a negative count, or a null buffer with pixels
    // to copy, fails.
    if (n <= 0 || buffer == nullptr)
        return n == 0;
    std::unique_lock<std::mutex> hold(mutex_);
    // Counted before the wait so that WaitUntilReading can see this read; both kinds of waiter
    // share changed_, hence notify_all.
    ++waitingReads_;
    changed_.notify_all();
    changed_.wait(
        hold, [&] { return cancelled_ || (!held_ && frame_.size() >= static_cast<size_t>(n)); });
    --waitingReads_;
    // A cancel wins even when the frame is ready. The lock is held from the wait to the copy, so
    // the frame cannot change in between, and it is not consumed: the next read gets the same
    // pixels.
    if (cancelled_)
        return false;
    std::copy_n(frame_.begin(), n, buffer);
    return true;
}

void FakeFX3Device::CancelRead()
{
    script_.Call("CancelRead");
    std::lock_guard<std::mutex> hold(mutex_);
    // The flag stays set until the next ReadPixels starts and clears it.
    cancelled_ = true;
    changed_.notify_all();
}

void FakeFX3Device::FlushImageData()
{
    script_.Call("FlushImageData");
}

void FakeFX3Device::SetFrame(std::vector<uint16_t> pixels)
{
    std::lock_guard<std::mutex> hold(mutex_);
    frame_ = std::move(pixels);
    changed_.notify_all();
}

void FakeFX3Device::HoldReads(bool on)
{
    std::lock_guard<std::mutex> hold(mutex_);
    held_ = on;
    changed_.notify_all();
}

bool FakeFX3Device::WaitUntilReading(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(mutex_);
    // Answers the condition's final state, so a read already waiting gives true at once, even with
    // a time-out of 0.
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return waitingReads_ > 0; });
}

// --- Debug data

const unsigned char* FakeFX3Device::GetDebugInfo(int& length)
{
    script_.Call("GetDebugInfo");
    // The length leaves out the extra zero byte. The pointer goes to the device's own array, so it
    // lives as long as the device and shows later SetDebugInfo calls.
    length = DebugInfoSize;
    return debugInfo_.data();
}

const unsigned char* FakeFX3Device::GetDebugBlock(int& length)
{
    script_.Call("GetDebugBlock");
    length = DebugBlockSize;
    return debugBlock_.data();
}

const unsigned char* FakeFX3Device::GetDebugBuffer(int& length)
{
    script_.Call("GetDebugBuffer");
    length = DebugBufferSize;
    return debugBuffer_.data();
}

void FakeFX3Device::GetDebugCounters(uint32_t& counter1, uint32_t& counter2, uint32_t& counter3,
                                     uint32_t& counter4)
{
    script_.Call("GetDebugCounters");
    // One lock covers all four counters, so the caller never gets a mix of two SetDebugCounters
    // calls.
    std::lock_guard<std::mutex> hold(mutex_);
    counter1 = counters_[0];
    counter2 = counters_[1];
    counter3 = counters_[2];
    counter4 = counters_[3];
}

VexaCore::IFX3ErrorReports* FakeFX3Device::GetErrorReports()
{
    script_.Call("GetErrorReports");
    return &reports_;
}

void FakeFX3Device::SetDebugInfo(const WireBytes& bytes)
{
    // The blocks are not guarded by mutex_, so set them before another thread reads them.
    CopyBlock(debugInfo_, bytes);
}

void FakeFX3Device::SetDebugBlock(const WireBytes& bytes)
{
    CopyBlock(debugBlock_, bytes);
}

void FakeFX3Device::SetDebugBuffer(const WireBytes& bytes)
{
    CopyBlock(debugBuffer_, bytes);
}

void FakeFX3Device::SetDebugCounters(uint32_t counter1, uint32_t counter2, uint32_t counter3,
                                     uint32_t counter4)
{
    std::lock_guard<std::mutex> hold(mutex_);
    counters_ = {counter1, counter2, counter3, counter4};
}

}   // namespace VexaTest
