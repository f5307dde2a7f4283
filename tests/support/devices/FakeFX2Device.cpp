/*
 * Models the pins as flat arrays indexed by bit, where a port's pins start at port * 8. Device
 * calls ask the script before they take the lock, and change state only after its consent and a
 * range check. Both ways of driving a pin, by port and by bit, end in SetLatch, whose change list
 * PulsesNs later turns into lengths. Test setters and getters bypass the script.
 */
#include "support/devices/FakeFX2Device.h"

#include "platform/PlatformClock.h"

namespace VexaTest {

namespace {

constexpr int Ports = 5;
constexpr int PinsPerPort = 8;

}   // namespace

FakeFX2Device::FakeFX2Device(CallJournal* journal, std::string label)
    : script_(journal, std::move(label))
{}

void FakeFX2Device::SetLatch(int bit, bool level)
{
    // Writing the level a latch already has records nothing, so a SetPort adds entries just for
    // the pins that flip.
    if (latch_[bit] == level)
        return;
    latch_[bit] = level;
    changes_.push_back({bit, level, VexaCore::Platform::PlatformClock::PerformanceCounter()});
}

bool FakeFX2Device::SetPortDirection(unsigned char port, unsigned char outputEnables)
{
    if (!script_.Call("SetPortDirection", {port, outputEnables}).ok || port >= Ports)
        return false;
    std::lock_guard<std::mutex> hold(mutex_);
    // Bit 0 of the mask is the port's first pin: port 2 with mask 0x08 makes bit 19 an output and
    // the port's other seven pins inputs.
    for (int pin = 0; pin < PinsPerPort; ++pin)
        output_[port * PinsPerPort + pin] = (outputEnables >> pin & 1) != 0;
    return true;
}

bool FakeFX2Device::SetPort(unsigned char port, unsigned char levels)
{
    if (!script_.Call("SetPort", {port, levels}).ok || port >= Ports)
        return false;
    std::lock_guard<std::mutex> hold(mutex_);
    for (int pin = 0; pin < PinsPerPort; ++pin)
        SetLatch(port * PinsPerPort + pin, (levels >> pin & 1) != 0);
    return true;
}

bool FakeFX2Device::SetTimeout(unsigned short ms)
{
    return script_.Call("SetTimeout", {ms}).ok;
}

bool FakeFX2Device::SetBitDirection(int bit, int output)
{
    if (!script_.Call("SetBitDirection", {bit, output}).ok || !Valid(bit))
        return false;
    std::lock_guard<std::mutex> hold(mutex_);
    output_[bit] = output != 0;
    return true;
}

bool FakeFX2Device::GetBit(int bit, bool* level)
{
    const bool ok = script_.Call("GetBit", {bit}).ok && Valid(bit);
    bool value = false;
    if (ok) {
        std::lock_guard<std::mutex> hold(mutex_);
        // An output pin answers its latch and leaves queued input levels in place, so they are
        // still there once the pin becomes an input.
        if (output_[bit]) {
            value = latch_[bit];
        } else if (!scripted_[bit].empty()) {
            value = scripted_[bit].front();
            scripted_[bit].pop_front();
        } else {
            value = input_[bit];
        }
    }
    if (level != nullptr)
        *level = value;
    return ok;
}

bool FakeFX2Device::SetBit(int bit, bool on)
{
    if (!script_.Call("SetBit", {bit, on}).ok || !Valid(bit))
        return false;
    std::lock_guard<std::mutex> hold(mutex_);
    SetLatch(bit, on);
    return true;
}

void FakeFX2Device::SetInput(int bit, bool level)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // at() throws std::out_of_range for a bad pin; a negative bit becomes a huge index and throws
    // too. Test mistakes thus surface instead of answering false.
    input_.at(static_cast<size_t>(bit)) = level;
}

void FakeFX2Device::ScriptInput(int bit, std::vector<bool> levels)
{
    std::lock_guard<std::mutex> hold(mutex_);
    for (bool level : levels)
        scripted_.at(static_cast<size_t>(bit)).push_back(level);
}

bool FakeFX2Device::Latch(int bit) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return latch_.at(static_cast<size_t>(bit));
}

bool FakeFX2Device::IsOutput(int bit) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return output_.at(static_cast<size_t>(bit));
}

std::vector<FakeFX2Device::LatchChange> FakeFX2Device::LatchChanges() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return changes_;
}

// Works on a copy of the changes, so the lock is not held during the scan. A pin already at the
// level before its first recorded change yields no pulse for that time. With bit 3 going high at
// 100 and low at 350, the result for high is 250.
std::vector<int64_t> FakeFX2Device::PulsesNs(int bit, bool level) const
{
    std::vector<int64_t> pulses;
    bool inPulse = false;
    int64_t start = 0;
    for (const LatchChange& change : LatchChanges()) {
        if (change.bit != bit)
            continue;
        if (change.level == level) {
            inPulse = true;
            start = change.stampNs;
        } else if (inPulse) {
            pulses.push_back(change.stampNs - start);
            inPulse = false;
        }
    }
    return pulses;
}

}   // namespace VexaTest
