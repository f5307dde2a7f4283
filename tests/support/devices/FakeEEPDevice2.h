#pragma once

#include <atomic>
#include <string>

#include "device/eeprom/IEEPDevice2.h"
#include "support/devices/FakeEEPDevice.h"
#include "support/devices/FakeScript.h"

namespace VexaTest {

// The EEPROM of an FX3 camera over FakeEEPMemory. ReadEEPROM and WriteEEPROM are journaled
// (address, length; a write also with its bytes) and take the script's verdict first. They
// refuse what EEPDevice2FX3 refuses: reads over 100 bytes and writes over 97 (SetLimits(false)
// lifts those two), negative lengths or addresses, ranges past 65,536, and a null buffer with a
// length. CanInteractWithEEPROM answers the settable flag (true at first).
class FakeEEPDevice2 : public VexaCore::IEEPDevice2
{
public:
    static constexpr int MaxRead = 100;
    static constexpr int MaxWrite = 97;

    explicit FakeEEPDevice2(CallJournal* journal = nullptr, unsigned seed = 0,
                            std::string label = "EEP2");

    bool CanInteractWithEEPROM() override;
    bool WriteEEPROM(int address, int length, const unsigned char* data) override;
    bool ReadEEPROM(int address, int length, unsigned char* buffer) override;

    void SetCanInteract(bool on) { canInteract_ = on; }
    void SetLimits(bool on) { limits_ = on; }
    FakeEEPMemory& Memory() { return memory_; }
    FakeScript& Script() { return script_; }

private:
    static bool InMemory(int address, int length);

    FakeScript script_;
    FakeEEPMemory memory_;
    std::atomic<bool> canInteract_{true};
    std::atomic<bool> limits_{true};
};

}   // namespace VexaTest
