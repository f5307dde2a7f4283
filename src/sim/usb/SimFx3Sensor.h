#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/usb/ISimUsbPersonality.h"

namespace VexaSim {

class SimFx3Fpga;

// The sensor supply and the sensor's register file behind a simulated FX3 camera, as the
// bridge's 16-bit commands and values show them.
//
// - Command 2 requests the supply. Value 4 then reads 0 until the k-th value-4 read since the
//   request (SetPowerGoodAfterReads, default 1), from which on the supply is good and value 4
//   reads the good word (1, or SetPowerGoodWord). SetPowerNeverGood keeps it reading 0. A
//   repeated command 2 does not restart the count.
// - Command 3 drops the supply: value 4 reads the good word until the k-th value-4 read since
//   the drop (SetPowerOffAfterReads, default 1), which reads 0; SetPowerNeverOff keeps it up.
// - Value 5 reads 1 while the supply is up (good, or dropping and not yet off), else 0.
// - FailPowerGoodReads(n) fails the next n value-4 reads (they do not count as reads).
// - Command 6 carries one register write: 02 chip register 01 value, or 03 81 high low 01
//   value for 16-bit addresses. Each applied write is logged with its bytes.
//   FailRegisterWrites stalls some frames, which are then not applied.
// - Command 7 selects one register to read: 02 (chip | 0x80) register 01, or 03 82 high low 01
//   for 16-bit addresses; value 7 then answers its byte. A register never written reads the
//   chip default (0) or, for 16-bit addresses, the wide default (0x40, SetWideDefault).
//   Reads answer whatever the supply. CorruptRegister changes a value as a fault would. A
//   command 7 of another shape is no read: it is an ordinary command, and until a first read
//   value 7 answers from the value store.
//
// Violations (the FPGA drives the supply): command 2 while the FPGA is not configured; a frame
// while the supply is neither good nor requested since the last command 3; a command-6 frame
// of another shape. Thread-safe; reads the FPGA's state, never the other way round.
class SimFx3Sensor
{
public:
    using Bytes = std::vector<unsigned char>;

    static constexpr uint16_t PowerUpCommand = 2;
    static constexpr uint16_t PowerDownCommand = 3;
    static constexpr uint16_t RegisterCommand = 6;
    static constexpr uint16_t ReadCommand = 7;
    static constexpr uint16_t ReadValue = 7;
    static constexpr uint8_t WideReadTarget = 0x82;   // byte 1 of a 16-bit-address read
    static constexpr uint8_t ReadBit = 0x80;
    static constexpr uint16_t PowerGoodValue = 4;
    static constexpr uint16_t PoweredValue = 5;
    static constexpr uint8_t WideTarget = 0x81;   // byte 1 of a 16-bit-address frame

    struct RegisterWrite
    {
        Bytes frame;
        uint8_t target = 0;   // the chip, or WideTarget
        uint16_t address = 0;
        uint8_t value = 0;
    };

    explicit SimFx3Sensor(const SimFx3Fpga& fpga);

    // --- From the camera's dispatcher ---
    static bool HandlesCommand(uint16_t code);
    static bool HandlesValue(uint16_t code);
    // A command of a handled code: bytes moved when accepted, or a negative libusb code (a
    // violation is reported through link).
    int Command(uint16_t code, const Bytes& arguments, int length, SimDeviceLink* link);
    // The answer of a handled value; a negative result fails the read.
    int Answer(uint16_t code, Bytes& answer);

    // --- Behaviour ---
    void SetPowerGoodAfterReads(int reads);
    void SetPowerGoodWord(uint16_t word);
    void SetPowerNeverGood();
    void SetPowerOffAfterReads(int reads);
    void SetPowerNeverOff();
    void FailPowerGoodReads(int reads);
    void SetPoweredAtStart();
    // Stall `count` register frames after `skip` more pass.
    void FailRegisterWrites(int count, int skip = 0);
    // What a 16-bit-address register never written reads.
    void SetWideDefault(uint8_t value);
    // Sets a register as though it had been written (target: the chip, or WideTarget),
    // without a logged write.
    void CorruptRegister(uint8_t target, uint16_t address, uint8_t value);

    // --- State ---
    bool IsPowered() const;
    std::vector<RegisterWrite> Writes() const;
    void ClearWrites();
    // The register's value, when it was written.
    std::optional<uint8_t> Register(uint8_t target, uint16_t address) const;
    // The command-7 read frames taken, each as sent.
    std::vector<Bytes> Reads() const;

private:
    enum class Supply
    {
        Off,
        Requested,
        Good,
        Dropping,
    };

    int PowerGoodAnswer();   // mutex held
    int Frame(const Bytes& frame, int length, SimDeviceLink* link);
    int ReadFrame(const Bytes& frame, int length, SimDeviceLink* link);
    static void Violation(SimDeviceLink* link, const std::string& reason);

    const SimFx3Fpga& fpga_;
    mutable std::mutex mutex_;
    Supply supply_ = Supply::Off;
    int reads_ = 0;   // value-4 reads since the last request or drop
    int goodAfterReads_ = 1;   // 0: never
    int offAfterReads_ = 1;   // 0: never
    uint16_t goodWord_ = 1;
    int failReads_ = 0;
    int stallSkip_ = 0;
    int stallCount_ = 0;
    std::vector<RegisterWrite> writes_;
    std::map<std::pair<uint8_t, uint16_t>, uint8_t> registers_;
    uint8_t wideDefault_ = 0x40;
    uint8_t readByte_ = 0;
    bool haveRead_ = false;
    std::vector<Bytes> readFrames_;
};

}   // namespace VexaSim
