/*
 * Plays the sensor's supply and register file as a four-state machine that no clock drives: reads
 * of value 4 carry a requested supply to good and a dropped one to off. Register frames are
 * checked for shape, then supply, then planned stalls, before they reach the register map and the
 * log. A read frame looks its byte up at once and keeps it for the next read of value 7. One mutex
 * guards all of this and is not held while the link is told of a violation.
 */
#include "sim/usb/SimFx3Sensor.h"

#include "sim/usb/SimFx3Fpga.h"

namespace VexaSim {

namespace {

// Low byte first: 0x0102 becomes 02 01.
SimFx3Sensor::Bytes Word(uint16_t word)
{
    return {static_cast<unsigned char>(word & 0xFF), static_cast<unsigned char>(word >> 8)};
}

}   // namespace

SimFx3Sensor::SimFx3Sensor(const SimFx3Fpga& fpga) : fpga_(fpga)
{}

// Without a link the report is dropped, but the caller still returns its error code.
void SimFx3Sensor::Violation(SimDeviceLink* link, const std::string& reason)
{
    if (link != nullptr)
        link->Violation("FX3 sensor: " + reason);
}

bool SimFx3Sensor::HandlesCommand(uint16_t code)
{
    return code == PowerUpCommand || code == PowerDownCommand || code == RegisterCommand ||
        code == ReadCommand;
}

// Code 7 is both a command and a value; the two are separate number spaces, so each needs its own
// test.
bool SimFx3Sensor::HandlesValue(uint16_t code)
{
    return code == PowerGoodValue || code == PoweredValue || code == ReadValue;
}

int SimFx3Sensor::Command(uint16_t code, const Bytes& arguments, int length, SimDeviceLink* link)
{
    // Both frame handlers lock the mutex themselves, and it is not recursive, so they must be
    // called before it is taken below.
    if (code == RegisterCommand)
        return Frame(arguments, length, link);
    if (code == ReadCommand)
        return ReadFrame(arguments, length, link);
    if (code == PowerUpCommand && !fpga_.IsConfigured()) {
        Violation(link, "command 2 (power up) while the FPGA is not configured");
        return LIBUSB_ERROR_PIPE;
    }
    std::lock_guard<std::mutex> hold(mutex_);
    // Every code other than power up that gets here acts as power down, so callers must first
    // filter with HandlesCommand.
    if (code == PowerUpCommand) {
        // A request during a drop starts a new count; when already requested or good it changes
        // nothing.
        if (supply_ == Supply::Off || supply_ == Supply::Dropping) {
            supply_ = Supply::Requested;
            reads_ = 0;
        }
    } else if (supply_ == Supply::Requested) {
        supply_ = Supply::Off;   // never came up: nothing to wait for
    } else if (supply_ == Supply::Good) {
        supply_ = Supply::Dropping;
        reads_ = 0;
    }
    return length;
}

int SimFx3Sensor::Frame(const Bytes& frame, int length, SimDeviceLink* link)
{
    RegisterWrite write;
    write.frame = frame;
    // For example 02 10 05 01 7F writes 0x7F to register 0x05 of chip 0x10.
    if (frame.size() == 5 && frame[0] == 0x02 && frame[3] == 0x01) {
        write.target = frame[1];
        write.address = frame[2];
        write.value = frame[4];
    } else if (frame.size() == 6 && frame[0] == 0x03 && frame[1] == WideTarget &&
               frame[4] == 0x01) {
        write.target = WideTarget;
        // The high byte comes first: 03 81 30 0A 01 05 writes 5 to address 0x300A.
        write.address = static_cast<uint16_t>(frame[2] << 8 | frame[3]);
        write.value = frame[5];
    } else {
        Violation(link,
                  "a register frame of another shape (" + std::to_string(frame.size()) + " bytes)");
        return LIBUSB_ERROR_PIPE;
    }
    std::unique_lock<std::mutex> hold(mutex_);
    // Requested is enough, so a host may write before it polls value 4. Dropping is refused
    // although IsPowered still answers true.
    if (supply_ != Supply::Good && supply_ != Supply::Requested) {
        hold.unlock();
        Violation(link, "a register frame while the sensor supply is off");
        return LIBUSB_ERROR_PIPE;
    }
    // Only well-formed frames with the supply up use these counters. With count 2 and skip 1, the
    // first passes, the next two stall and the fourth passes.
    if (stallSkip_ > 0) {
        --stallSkip_;
    } else if (stallCount_ > 0) {
        --stallCount_;
        return LIBUSB_ERROR_PIPE;
    }
    registers_[{write.target, write.address}] = write.value;
    writes_.push_back(std::move(write));
    return length;
}

int SimFx3Sensor::ReadFrame(const Bytes& frame, int length, SimDeviceLink* link)
{
    std::pair<uint8_t, uint16_t> key;
    bool wide = false;
    if (frame.size() == 4 && frame[0] == 0x02 && (frame[1] & ReadBit) != 0 && frame[3] == 0x01) {
        // Without its read bit the target matches the key a write stored: 02 90 05 01 looks up
        // chip 0x10, register 0x05.
        key = {static_cast<uint8_t>(frame[1] & ~ReadBit), frame[2]};
    } else if (frame.size() == 5 && frame[0] == 0x03 && frame[1] == WideReadTarget &&
               frame[4] == 0x01) {
        // Reads name 0x82 but writes are stored under 0x81, so the key must use WideTarget.
        key = {WideTarget, static_cast<uint16_t>(frame[2] << 8 | frame[3])};
        wide = true;
    } else {
        (void)link;
        return length;   // not a register read: an ordinary command of this code
    }
    std::lock_guard<std::mutex> hold(mutex_);
    haveRead_ = true;
    auto found = registers_.find(key);
    // The byte is fixed here; a write between this command and the value 7 read does not change
    // the answer.
    readByte_ = found != registers_.end() ? found->second : wide ? wideDefault_ : 0;
    readFrames_.push_back(frame);
    return length;
}

void SimFx3Sensor::SetWideDefault(uint8_t value)
{
    std::lock_guard<std::mutex> hold(mutex_);
    wideDefault_ = value;
}

void SimFx3Sensor::CorruptRegister(uint8_t target, uint16_t address, uint8_t value)
{
    std::lock_guard<std::mutex> hold(mutex_);
    registers_[{target, address}] = value;
}

std::vector<SimFx3Sensor::Bytes> SimFx3Sensor::Reads() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return readFrames_;
}

// The current read counts too: with goodAfterReads_ at 3, two reads answer 0 and the third answers
// the good word.
int SimFx3Sensor::PowerGoodAnswer()
{
    ++reads_;
    switch (supply_) {
        case Supply::Off:
            return 0;
        case Supply::Requested:
            if (goodAfterReads_ == 0 || reads_ < goodAfterReads_)
                return 0;
            supply_ = Supply::Good;
            return goodWord_;
        case Supply::Good:
            return goodWord_;
        case Supply::Dropping:
            if (offAfterReads_ == 0 || reads_ < offAfterReads_)
                return goodWord_;
            supply_ = Supply::Off;
            return 0;
    }
    return 0;
}

int SimFx3Sensor::Answer(uint16_t code, Bytes& answer)
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (code == ReadValue) {
        // Before the first register read the answer is left untouched and the call still succeeds.
        if (haveRead_)
            answer = Bytes{readByte_};
        return 0;
    }
    if (code == PowerGoodValue) {
        // Returns before PowerGoodAnswer, so a failed read does not bring the supply closer to
        // good or off.
        if (failReads_ > 0) {
            --failReads_;
            return LIBUSB_ERROR_PIPE;
        }
        answer = Word(static_cast<uint16_t>(PowerGoodAnswer()));
    } else {
        // Reading value 5 does not advance the count, so polling it alone never completes a
        // request or a drop.
        answer = Word(supply_ == Supply::Good || supply_ == Supply::Dropping ? 1 : 0);
    }
    return 0;
}

void SimFx3Sensor::SetPowerGoodAfterReads(int reads)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // 0 is the mark for never, so smaller arguments are raised to 1.
    goodAfterReads_ = reads < 1 ? 1 : reads;
}

void SimFx3Sensor::SetPowerGoodWord(uint16_t word)
{
    std::lock_guard<std::mutex> hold(mutex_);
    goodWord_ = word;
}

// Holds back a pending or later request; a supply that is already good stays good.
void SimFx3Sensor::SetPowerNeverGood()
{
    std::lock_guard<std::mutex> hold(mutex_);
    goodAfterReads_ = 0;
}

void SimFx3Sensor::SetPowerOffAfterReads(int reads)
{
    std::lock_guard<std::mutex> hold(mutex_);
    offAfterReads_ = reads < 1 ? 1 : reads;
}

void SimFx3Sensor::SetPowerNeverOff()
{
    std::lock_guard<std::mutex> hold(mutex_);
    offAfterReads_ = 0;
}

void SimFx3Sensor::FailPowerGoodReads(int reads)
{
    std::lock_guard<std::mutex> hold(mutex_);
    failReads_ = reads;
}

// Skips both the request and the configured-FPGA check of command 2.
void SimFx3Sensor::SetPoweredAtStart()
{
    std::lock_guard<std::mutex> hold(mutex_);
    supply_ = Supply::Good;
}

void SimFx3Sensor::FailRegisterWrites(int count, int skip)
{
    std::lock_guard<std::mutex> hold(mutex_);
    stallCount_ = count;
    stallSkip_ = skip;
}

bool SimFx3Sensor::IsPowered() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return supply_ == Supply::Good || supply_ == Supply::Dropping;
}

std::vector<SimFx3Sensor::RegisterWrite> SimFx3Sensor::Writes() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return writes_;
}

void SimFx3Sensor::ClearWrites()
{
    std::lock_guard<std::mutex> hold(mutex_);
    writes_.clear();
}

// Empty tells a register never written from one holding 0; the defaults that ReadFrame uses are
// not applied.
std::optional<uint8_t> SimFx3Sensor::Register(uint8_t target, uint16_t address) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = registers_.find({target, address});
    if (found == registers_.end())
        return std::nullopt;
    return found->second;
}

}   // namespace VexaSim
