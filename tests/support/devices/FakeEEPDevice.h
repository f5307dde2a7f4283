#pragma once

#include <mutex>
#include <string>

#include "device/eeprom/IEEPDevice.h"
#include "support/devices/FakeScript.h"

namespace VexaTest {

// The 65,536 bytes of an EEPROM memory, seeded with a pattern of the seed so that a read from
// the wrong address shows. Shared by FakeEEPDevice and FakeEEPDevice2.
class FakeEEPMemory
{
public:
    static constexpr int Size = 65536;

    explicit FakeEEPMemory(unsigned seed = 0);
    static unsigned char Seeded(int address, unsigned seed);

    // Copies length bytes from address on, the address wrapping at the end of the memory.
    void Read(int address, int length, unsigned char* buffer) const;
    void Write(int address, int length, const unsigned char* data);
    unsigned char At(int address) const;
    WireBytes Range(int address, int length) const;

private:
    mutable std::mutex mutex_;
    WireBytes bytes_;
};

// The EEPROM of an FX2 camera over FakeEEPMemory. SetAddr, ReadBytes and WriteBytes are
// journaled (device address; address, length, time-out; address, length, flag and the bytes)
// and take the script's verdict first. SetAddr of 128 or more answers false and changes nothing;
// a length of 0 stands for 65,536 bytes; a negative length or a null buffer answers false;
// addresses are 16 bits and wrap, as the memory's own address counter does.
class FakeEEPDevice : public VexaCore::IEEPDevice
{
public:
    explicit FakeEEPDevice(CallJournal* journal = nullptr, unsigned seed = 0,
                           std::string label = "EEP");

    bool SetAddr(int deviceAddress) override;
    bool ReadBytes(int address, int length, unsigned char* buffer, int timeoutMs) override;
    bool WriteBytes(int address, int length, const unsigned char* data, bool flag) override;

    int DeviceAddress() const { return deviceAddress_; }
    FakeEEPMemory& Memory() { return memory_; }
    FakeScript& Script() { return script_; }

private:
    FakeScript script_;
    FakeEEPMemory memory_;
    int deviceAddress_ = 0;
};

}   // namespace VexaTest
