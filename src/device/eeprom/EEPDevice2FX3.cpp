/*
 * Moves EEPROM data through one member buffer, after ReadEEPROM and WriteEEPROM have checked the
 * range and the pointer. A read sends address and length, then fetches a status byte followed by
 * the data, which reaches the caller only when the status is 0. A write sends its header and data
 * in one transfer and then asks for the status separately. Since both directions reuse the buffer,
 * calls on one object must not overlap.
 */
#include "device/eeprom/EEPDevice2FX3.h"

#include <cstring>

#include "core/diagnostics/DebugHelper.h"
#include "core/util/BytesHelper.h"
#include "device/fx3/IFX3Device.h"

namespace VexaCore {

namespace {

constexpr int RequestWrite = 0x93;
constexpr int RequestReadData = 0x94;
constexpr int RequestReadSetup = 0x95;
constexpr uint16_t WriteStatusCode = 0x821;
constexpr int IdentityBytes = 10;

} // namespace

EEPDevice2FX3::EEPDevice2FX3(IFX3Device* device) : device_(device)
{
    // When the read fails, ten zeros are logged instead and construction still completes.
    unsigned char identity[IdentityBytes] = {};
    if (ReadToBuffer(0, IdentityBytes))
        std::memcpy(identity, buffer_ + 1, IdentityBytes);
    const IVexaDebug* log = DebugHelper::App();
    for (unsigned char byte : identity)
        log->Write("%X ", static_cast<unsigned>(byte));
    log->WriteLine("%s", "");
}

bool EEPDevice2FX3::CanInteractWithEEPROM()
{
    return true;
}

// The sum is formed as long long so that a large length cannot overflow it. Address 65530 with
// length 6 just fits; with length 7 it is refused.
bool EEPDevice2FX3::InMemory(int address, int length)
{
    return length >= 0 && address >= 0 && address < MemorySize &&
           static_cast<long long>(address) + length <= MemorySize;
}

bool EEPDevice2FX3::ReadToBuffer(int address, int length)
{
    unsigned char setup[4];
    BytesHelper::SetUInt16(setup, 0, static_cast<unsigned short>(address), false);
    BytesHelper::SetUInt16(setup, 2, static_cast<unsigned short>(length), false);
    if (!device_->VendorOut(RequestReadSetup, setup, 4))
        return false;
    // The extra byte is the status, which puts the data at buffer_ + 1; a read of 100 bytes fills
    // all 101.
    if (!device_->VendorIn(RequestReadData, buffer_, static_cast<uint16_t>(length + 1)))
        return false;
    return buffer_[0] == 0;
}

bool EEPDevice2FX3::ReadEEPROM(int address, int length, unsigned char* buffer)
{
    if (length > MaxRead || !InMemory(address, length) || (buffer == nullptr && length > 0))
        return false;
    if (!ReadToBuffer(address, length))
        return false;
    if (length > 0)
        std::memcpy(buffer, buffer_ + 1, static_cast<size_t>(length));
    return true;
}

bool EEPDevice2FX3::WriteEEPROM(int address, int length, const unsigned char* data)
{
    if (length > MaxWrite || !InMemory(address, length) || (data == nullptr && length > 0))
        return false;
    // Address and length take four bytes ahead of the data, so 97 data bytes fill the buffer
    // exactly.
    int pos = BytesHelper::SetUInt16(buffer_, 0, static_cast<unsigned short>(address), false);
    pos = BytesHelper::SetUInt16(buffer_, pos, static_cast<unsigned short>(length), false);
    if (length > 0)
        std::memcpy(buffer_ + pos, data, static_cast<size_t>(length));

    // The camera's status is an unsigned 16-bit word, so the negative codes cannot be mistaken for
    // one.
    int status;
    if (!device_->VendorOut(RequestWrite, buffer_, static_cast<uint16_t>(pos + length))) {
        status = -2;
    } else {
        uint16_t word = 0;
        status = device_->GetValue(WriteStatusCode, word) ? word : -1;
    }
    DebugHelper::App()->WriteLine("WriteEEPROM %d", status);
    return status == 0;
}

} // namespace VexaCore
