#pragma once

#include <string>

#include "device/fx2/IKvDevice.h"
#include "support/devices/FakeScript.h"

namespace VexaTest {

// The Brivo register write for the parts above it: SPIWrite is journaled as (reg, value) and
// answers the script's verdict.
class FakeKvDevice : public VexaCore::IKvDevice
{
public:
    explicit FakeKvDevice(CallJournal* journal = nullptr, std::string label = "Kv")
        : script_(journal, std::move(label))
    {}

    bool SPIWrite(int reg, int value) override { return script_.Call("SPIWrite", {reg, value}).ok; }

    FakeScript& Script() { return script_; }

private:
    FakeScript script_;
};

}   // namespace VexaTest
