/*
 * Turns each I2C operation into a single BulkTransfer and passes its result straight back. A write
 * sends the address byte and the data as one payload; a read sends only the address byte and has
 * the answer delivered into the caller's buffer. The shorter overloads forward to the full ones
 * with a stop condition, and bad arguments are refused before any USB traffic.
 */
#include "device/fx2/I2CDevice.h"

#include <cstring>
#include <vector>

#include "device/usb/ILibUSBDevice.h"

namespace VexaCore {

namespace {
constexpr unsigned char kTransfer = 4;
constexpr unsigned char kSpeed = 5;
constexpr unsigned char kTimeout = 12;
constexpr unsigned char kI2CTimeoutSubCode = 1;
constexpr int kSettingTimeoutMs = 500;

// 7-bit addresses only; a longer length than data is a caller fault, refused before traffic.
bool ValidAddress(int address)
{
    // The address is later shifted left by one, so 0x80 would lose its top bit in the byte and
    // come out as address 0.
    return address >= 0 && address < 0x80;
}

bool ValidBuffer(int length, const void* data)
{
    // A null pointer is accepted with length 0, which lets an address-only transfer through.
    return length >= 0 && (length == 0 || data != nullptr);
}
} // namespace

I2CDevice::I2CDevice(ILibUSBDevice* device) : device_(device)
{
}

bool I2CDevice::IsOpen()
{
    return true;
}

bool I2CDevice::SetTimeout(unsigned short ms)
{
    return device_->BulkTransfer(kTimeout, false, kI2CTimeoutSubCode, ms, 0, nullptr, nullptr, 0,
                                 0, kSettingTimeoutMs);
}

bool I2CDevice::SetSpeed(unsigned char speed)
{
    return device_->BulkTransfer(kSpeed, false, speed, 0, 0, nullptr, nullptr, 0, 0,
                                 kSettingTimeoutMs);
}

bool I2CDevice::WriteBytes(unsigned char address, int length, const unsigned char* data,
                           bool poll, bool end, int timeoutMs)
{
    if (!ValidAddress(address) || !ValidBuffer(length, data))
        return false;

    // The address byte, then the data. Command frames and EEPROM pages are small: no
    // allocation for them.
    unsigned char local[64];
    // Declared outside the branch because payload may point into it until the transfer is done.
    std::vector<unsigned char> large;
    unsigned char* payload = local;
    // 63 data bytes plus the address just fill local; 64 go to the vector.
    const size_t size = static_cast<size_t>(length) + 1;
    if (size > sizeof local) {
        large.resize(size);
        payload = large.data();
    }
    // Bit 0 stays clear for a write: address 0x51 becomes 0xA2, where ReadBytes sends 0xA3.
    payload[0] = static_cast<unsigned char>(address << 1);
    if (length > 0)
        std::memcpy(payload + 1, data, static_cast<size_t>(length));

    // With poll the slave's write address travels as the sub-code too, and end has no effect
    // because value2 is 1 either way.
    const unsigned char subCode = poll ? static_cast<unsigned char>(address << 1) : 0;
    const unsigned short value = poll ? 0xFFFF : 0;
    const unsigned short value2 = poll ? 1 : (end ? 1 : 0);
    return device_->BulkTransfer(kTransfer, true, subCode, value, value2, payload, nullptr,
                                 static_cast<uint32_t>(size), 0, timeoutMs);
}

bool I2CDevice::WriteBytes(unsigned char address, int length, const unsigned char* data,
                           int timeoutMs)
{
    return WriteBytes(address, length, data, false, true, timeoutMs);
}

bool I2CDevice::ReadByte(int address, unsigned char* value, int timeoutMs)
{
    // A null value is refused by ReadBytes, since the length is 1.
    return ReadBytes(address, 1, value, true, timeoutMs);
}

bool I2CDevice::ReadBytes(int address, int length, unsigned char* buffer, bool end,
                          int timeoutMs)
{
    if (!ValidAddress(address) || !ValidBuffer(length, buffer))
        return false;
    const unsigned char addressByte = static_cast<unsigned char>((address << 1) | 1);
    return device_->BulkTransfer(kTransfer, true, 0, 0, end ? 1 : 0, &addressByte, buffer, 1,
                                 static_cast<uint32_t>(length), timeoutMs);
}

bool I2CDevice::ReadBytes(int address, int length, unsigned char* buffer, int timeoutMs)
{
    return ReadBytes(address, length, buffer, true, timeoutMs);
}

} // namespace VexaCore
