#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "device/fx2/IFX2Device.h"
#include "support/devices/FakeScript.h"

namespace VexaTest {

// The five 8-bit ports of the FX2 bridge as 40 pins, each with a latch and a direction, for
// the parts that drive pins (shutters, guiding, GPIO, FIFO flags). Every operation is journaled
// with its arguments and takes the script's verdict first; a refused call changes nothing.
//
// GetBit answers the latch of an output pin and, for an input pin, the next level queued for
// it with ScriptInput, else the level set with SetInput (low at first); when the read fails it
// writes false. RxFIFOEmpty and TxFIFOEmpty (pins 5 and 6) read through GetBit. Every change of
// a latch is kept with its stamp from the performance counter (nanoseconds; replace the clock
// with Platform::ScopedCounterOverride), so tests read pulse lengths without waiting.
class FakeFX2Device : public VexaCore::IFX2Device
{
public:
    static constexpr int Pins = 40;

    struct LatchChange
    {
        int bit;
        bool level;
        int64_t stampNs;
    };

    explicit FakeFX2Device(CallJournal* journal = nullptr, std::string label = "FX2");

    bool SetPortDirection(unsigned char port, unsigned char outputEnables) override;
    bool SetPort(unsigned char port, unsigned char levels) override;
    bool SetTimeout(unsigned short ms) override;
    bool SetBitDirection(int bit, int output) override;
    bool GetBit(int bit, bool* level) override;
    bool SetBit(int bit, bool on) override;

    void SetInput(int bit, bool level);
    // Levels the next reads of an input pin answer, one per read, before its set level.
    void ScriptInput(int bit, std::vector<bool> levels);

    bool Latch(int bit) const;
    bool IsOutput(int bit) const;
    std::vector<LatchChange> LatchChanges() const;
    // The lengths of the times the pin's latch spent at level, from each change to level to the
    // next change away from it (an unfinished one is left out).
    std::vector<int64_t> PulsesNs(int bit, bool level = true) const;

    FakeScript& Script() { return script_; }

private:
    static bool Valid(int bit) { return bit >= 0 && bit < Pins; }
    // With the lock held.
    void SetLatch(int bit, bool level);

    FakeScript script_;

    mutable std::mutex mutex_;
    std::array<bool, Pins> latch_{};
    std::array<bool, Pins> output_{};
    std::array<bool, Pins> input_{};
    std::array<std::deque<bool>, Pins> scripted_;
    std::vector<LatchChange> changes_;
};

}   // namespace VexaTest
