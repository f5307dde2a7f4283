/*
 * Serves reads and writes from a seeded memory, with a script that can refuse each device call.
 * The script is asked first, and its refusal ends the call before the arguments are checked or the
 * memory is touched. FakeEEPMemory locks itself on each access and wraps addresses.
 */
#include "support/devices/FakeEEPDevice.h"

namespace VexaTest {

namespace {

constexpr int MaxDeviceAddress = 127;

}   // namespace

FakeEEPMemory::FakeEEPMemory(unsigned seed) : bytes_(Size)
{
    for (int i = 0; i < Size; ++i)
        bytes_[static_cast<size_t>(i)] = Seeded(i, seed);
}

unsigned char FakeEEPMemory::Seeded(int address, unsigned seed)
{
    // The shifted term sets blocks of 256 bytes apart, since address * 7 alone repeats after 256.
    // With seed 1, address 0 gives 1 and address 256 gives 2.
    return static_cast<unsigned char>((address * 7u + (address >> 8) + seed) & 0xFFu);
}

void FakeEEPMemory::Read(int address, int length, unsigned char* buffer) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    // The mask continues a range that runs past the end at address 0, provided Size is a power of
    // two.
    for (int i = 0; i < length; ++i)
        buffer[i] = bytes_[static_cast<size_t>((address + i) & (Size - 1))];
}

void FakeEEPMemory::Write(int address, int length, const unsigned char* data)
{
    std::lock_guard<std::mutex> hold(mutex_);
    for (int i = 0; i < length; ++i)
        bytes_[static_cast<size_t>((address + i) & (Size - 1))] = data[i];
}

unsigned char FakeEEPMemory::At(int address) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return bytes_[static_cast<size_t>(address & (Size - 1))];
}

WireBytes FakeEEPMemory::Range(int address, int length) const
{
    WireBytes range(static_cast<size_t>(length));
    // Read takes mutex_ itself, so Range must not hold it here.
    Read(address, length, range.data());
    return range;
}

FakeEEPDevice::FakeEEPDevice(CallJournal* journal, unsigned seed, std::string label)
    : script_(journal, std::move(label)), memory_(seed)
{}

bool FakeEEPDevice::SetAddr(int deviceAddress)
{
    if (!script_.Call("SetAddr", {deviceAddress}).ok)
        return false;
    if (deviceAddress < 0 || deviceAddress > MaxDeviceAddress)
        return false;
    // Reached only by an accepted address; a refused one leaves the earlier address in force.
    deviceAddress_ = deviceAddress;
    return true;
}

bool FakeEEPDevice::ReadBytes(int address, int length, unsigned char* buffer, int timeoutMs)
{
    if (!script_.Call("ReadBytes", {address, length, timeoutMs}).ok)
        return false;
    if (length < 0 || buffer == nullptr)
        return false;
    // A length of 0 means the whole memory, so buffer must then have room for Size bytes.
    memory_.Read(address, length == 0 ? FakeEEPMemory::Size : length, buffer);
    return true;
}

bool FakeEEPDevice::WriteBytes(int address, int length, const unsigned char* data, bool flag)
{
    const int count = length == 0 ? FakeEEPMemory::Size : length;
    if (!script_.Call("WriteBytes", {address, length, flag}, BytesOf(data, count)).ok)
        return false;
    if (length < 0 || data == nullptr)
        return false;
    memory_.Write(address, count, data);
    return true;
}

}   // namespace VexaTest
