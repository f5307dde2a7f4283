#pragma once

#include <string>

#include "device/fx2/II2CDevice.h"
#include "support/devices/FakeScript.h"

namespace VexaTest {

// The FX2 I2C master for the parts above it. Every operation is journaled with its numbers in
// argument order (both WriteBytes as "WriteBytes" with their bytes, both ReadBytes as
// "ReadBytes") and answers the script's verdict; reads fill from their reply and answer
// whether all bytes came (an empty reply is zeros). IsOpen answers true unless scripted.
class FakeI2CDevice : public VexaCore::II2CDevice
{
public:
    explicit FakeI2CDevice(CallJournal* journal = nullptr, std::string label = "I2C");

    bool IsOpen() override;
    bool SetTimeout(unsigned short ms) override;
    bool SetSpeed(unsigned char speed) override;
    bool WriteBytes(unsigned char address, int length, const unsigned char* data, bool poll,
                    bool end, int timeoutMs) override;
    bool WriteBytes(unsigned char address, int length, const unsigned char* data,
                    int timeoutMs) override;
    bool ReadByte(int address, unsigned char* value, int timeoutMs) override;
    bool ReadBytes(int address, int length, unsigned char* buffer, bool end,
                   int timeoutMs) override;
    bool ReadBytes(int address, int length, unsigned char* buffer, int timeoutMs) override;

    FakeScript& Script() { return script_; }

private:
    static bool Fill(const FakeAnswer& reply, unsigned char* buffer, int length);

    FakeScript script_;
};

}   // namespace VexaTest
