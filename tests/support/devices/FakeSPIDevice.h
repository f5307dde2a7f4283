#pragma once

#include <string>

#include "device/fx2/ISPIDevice.h"
#include "support/devices/FakeScript.h"

namespace VexaTest {

// The FX2 SPI master for the parts above it. Init journals (modeBit, chipSelect, clockIndex);
// Transfer journals its length and the bytes sent (zeros for a null out) and fills in with its
// reply, zeros past the reply's end. Both take the script's verdict.
class FakeSPIDevice : public VexaCore::ISPIDevice
{
public:
    explicit FakeSPIDevice(CallJournal* journal = nullptr, std::string label = "SPI");

    bool Init(bool modeBit, int chipSelect, int clockIndex) override;
    bool Transfer(const unsigned char* out, unsigned char* in, int length) override;

    FakeScript& Script() { return script_; }

private:
    FakeScript script_;
};

}   // namespace VexaTest
