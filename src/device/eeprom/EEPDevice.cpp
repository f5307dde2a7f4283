/*
 * Reads and writes an I2C memory by sending a two-byte memory address ahead of the data. A read
 * first writes the address alone and then fetches the whole length in one call, while a write
 * splits the data into frames that each carry their own address. Both use the device address last
 * accepted by SetAddr, or the default until then.
 */
#include "device/eeprom/EEPDevice.h"

#include <algorithm>
#include <cstring>

#include "core/diagnostics/DebugHelper.h"
#include "device/fx2/II2CDevice.h"

namespace VexaCore {

namespace {

constexpr int FullMemory = 65536;   // what a length of 0 stands for

// Address 0x1234 goes out as 0x12, 0x34; higher bits are dropped, so 65536 is sent as 0.
void PutAddress(unsigned char* out, int address)
{
    out[0] = static_cast<unsigned char>((address >> 8) & 0xFF);
    out[1] = static_cast<unsigned char>(address & 0xFF);
}

} // namespace

EEPDevice::EEPDevice(II2CDevice* i2c) : i2c_(i2c)
{
}

bool EEPDevice::SetAddr(int deviceAddress)
{
    if (deviceAddress < 0 || deviceAddress >= 128)
        return false;
    deviceAddress_ = deviceAddress;
    return true;
}

bool EEPDevice::ReadBytes(int address, int length, unsigned char* buffer, int timeoutMs)
{
    if (buffer == nullptr || length < 0)
        return false;
    unsigned char pointer[2];
    PutAddress(pointer, address);
    const unsigned char device = static_cast<unsigned char>(deviceAddress_);
    if (!i2c_->WriteBytes(device, 2, pointer, false, true, timeoutMs)) {
        DebugHelper::App()->WriteLine("EEP Write Failed");
        return false;
    }
    // With a length of 0 the buffer must have room for all 65536 bytes.
    return i2c_->ReadBytes(deviceAddress_, length == 0 ? FullMemory : length, buffer, true,
                           timeoutMs);
}

bool EEPDevice::WriteBytes(int address, int length, const unsigned char* data, bool /*flag*/)
{
    if (data == nullptr || length < 0 || deviceAddress_ >= 128)
        return false;
    const unsigned char device = static_cast<unsigned char>(deviceAddress_);
    int remaining = length == 0 ? FullMemory : length;
    unsigned char frame[2 + PageSize];
    // With address 10 and 30 bytes left, the chunks are 6, 16 and 8 bytes, at addresses 10, 16 and
    // 32.
    while (remaining > 0) {
        // A page write must not cross a page boundary, or the memory wraps within the page.
        int chunk = std::min(PageSize - (address % PageSize), remaining);
        PutAddress(frame, address);
        std::memcpy(frame + 2, data, static_cast<size_t>(chunk));
        if (!i2c_->WriteBytes(device, 2 + chunk, frame, true, true, WriteTimeoutMs))
            return false;
        address += chunk;
        data += chunk;
        remaining -= chunk;
    }
    return true;
}

} // namespace VexaCore
