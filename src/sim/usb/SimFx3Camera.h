#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "sim/usb/SimFx3Fpga.h"
#include "sim/usb/SimFx3Readout.h"
#include "sim/usb/SimFx3Sensor.h"
#include "sim/usb/SimFx3Stream.h"
#include "sim/usb/SimUsbPersonalityBase.h"

namespace VexaSim {

// A simulated camera on an FX3 bridge with its camera firmware running: vendor requests on
// endpoint 0 and the image stream on bulk endpoint 0x84. Written from the bridge's protocol as
// a device sees it; it shares no code with the system's FX3 layer.
//
// - Every control transfer is recorded (type, request, value, index, data, length, time-out,
//   result). A known request with the wrong type, or a non-zero value or index, is a violation
//   and stalls; an unknown request stalls.
// - Tests may install a handler for any request; it replaces the built-in behaviour.
// - Value store: 0x90 records (code, argument bytes); a command with one argument stores its
//   word as that code's value, and a two-argument command to a gain and offset preset (0x502
//   to 0x504) stores the three words 1, gain, offset, as the firmware keeps a preset that has
//   been set. 0x92 selects a code, 0x91 answers min(asked, stored) bytes of it, or zeros for a
//   code never set. A command fault (FailCommand) stalls the next 0x90 request of its code,
//   which is then neither stored nor hooked.
// - Blocks 0xB1, 0xC1, 0xC3, 0xC4, 0xC2 and 0xB2 answer what the test seeded; the firmware
//   probe 0x22 answers its 40 bytes, as running firmware does.
// - A 64 KiB EEPROM: 0x95 (address, length) and 0x94 (status byte, then the data) read it;
//   0x93 (address, length, data) writes it and sets value 0x821 to the write status (0).
// - The FPGA (Fpga()) takes 0x30 (status), 0x31 (reset) and 0x32 (bitstream data); the sensor
//   (Sensor()) takes commands 2, 3 and 6 and answers values 4 and 5 (an answer hook still runs
//   after it). A command the sensor refuses is neither stored nor hooked.
//
// Thread-safe; the lock is never held while a handler or hook runs.
class SimFx3Camera : public SimUsbPersonalityBase
{
public:
    using Bytes = std::vector<unsigned char>;

    static constexpr uint16_t DefaultProductID = 0xDFC1;
    static constexpr int EepromSize = 65536;
    static constexpr uint16_t WriteStatusCode = 0x821;
    static constexpr int MaxCommandBytes = 10;

    struct ControlRecord
    {
        uint8_t requestType = 0;
        uint8_t request = 0;
        uint16_t value = 0;
        uint16_t index = 0;
        Bytes data;   // the OUT data, or the IN answer as far as it was moved
        uint16_t length = 0;
        unsigned int timeout = 0;
        int result = 0;
    };
    struct Command
    {
        uint16_t code = 0;
        Bytes arguments;
    };
    struct EepromWrite
    {
        int address = 0;
        Bytes data;
    };

    // Answers bytes moved or a negative libusb code.
    using Handler = std::function<int(SimControlRequest& request)>;
    // Runs after a command of its code was stored.
    using CommandHook = std::function<void(const Command& command)>;
    // Runs before 0x91 answers for its code; it may change the answer, and a negative result
    // fails the request with that code.
    using AnswerHook = std::function<int(uint16_t code, Bytes& answer)>;

    explicit SimFx3Camera(uint16_t productID = DefaultProductID);

    int Control(SimControlRequest& request) override;
    SimBulkResult Bulk(SimBulkRequest& request) override;

    // --- Dispatcher ---
    void SetHandler(uint8_t request, Handler handler);
    void ClearHandler(uint8_t request);
    std::vector<ControlRecord> Controls() const;
    std::vector<ControlRecord> Controls(uint8_t request) const;
    void ClearControls();
    // Fail the next `times` requests with this code (after `skip` pass).
    void FailRequest(uint8_t request, int code, int times = 1, int skip = 0);

    // --- Value store ---
    std::vector<Command> Commands() const;
    void ClearCommands();
    void SetValue(uint16_t code, Bytes bytes);
    void SetWord(uint16_t code, uint16_t word);
    std::optional<Bytes> Value(uint16_t code) const;
    void OnCommand(uint16_t code, CommandHook hook);
    // The next command of this code stalls (LIBUSB_ERROR_PIPE).
    void FailCommand(uint16_t code);
    void OnAnswer(uint16_t code, AnswerHook hook);

    // --- Blocks ---
    void SetBlock(uint8_t request, Bytes bytes);
    Bytes Block(uint8_t request) const;
    static Bytes ErrorRecords(const std::vector<std::tuple<int32_t, int32_t, uint16_t>>& records);

    // --- EEPROM ---
    void SetEeprom(int address, const Bytes& bytes);
    Bytes Eeprom(int address, int length) const;
    std::vector<EepromWrite> EepromWrites() const;
    // The status byte of the next 0x94 answers (0 = success).
    void SetEepromReadStatus(uint8_t status);
    // 0x94 answers at most this many bytes (-1: all).
    void SetEepromAnswerLimit(int bytes);
    // What value 0x821 becomes after a write.
    void SetWriteStatus(uint16_t status);

    // --- Image stream ---
    SimFx3Stream& Stream() { return stream_; }

    // --- FPGA and sensor ---
    SimFx3Fpga& Fpga() { return fpga_; }
    SimFx3Sensor& Sensor() { return sensor_; }
    // The FPGA's read-out: exposure registers, 0x301 and 0x302, frames pushed into Stream().
    SimFx3Readout& Readout() { return readout_; }

private:
    struct Failure
    {
        int code;
        int times;
        int skip;
    };

    int Dispatch(SimControlRequest& request);   // the built-in requests
    int Answer(SimControlRequest& request, const Bytes& bytes) const;
    // Records a protocol violation and stalls.
    int Fault(const std::string& reason);
    std::optional<int> TakeFailure(uint8_t request);
    void Record(const SimControlRequest& request, int result);

    int CommandRequest(SimControlRequest& request);
    int SelectRequest(SimControlRequest& request);
    int ValueRequest(SimControlRequest& request);
    int EepromWriteRequest(SimControlRequest& request);
    int EepromSetupRequest(SimControlRequest& request);
    int EepromReadRequest(SimControlRequest& request);

    mutable std::mutex mutex_;
    std::map<uint8_t, Handler> handlers_;
    std::map<uint8_t, Failure> failures_;
    std::vector<ControlRecord> controls_;
    std::vector<Command> commands_;
    std::map<uint16_t, Bytes> values_;
    std::map<uint16_t, CommandHook> commandHooks_;
    std::map<uint16_t, AnswerHook> answerHooks_;
    std::map<uint16_t, int> commandFaults_;
    std::optional<uint16_t> selected_;
    std::map<uint8_t, Bytes> blocks_;
    Bytes eeprom_;
    std::optional<std::pair<int, int>> eepromRead_;
    std::vector<EepromWrite> eepromWrites_;
    uint8_t eepromReadStatus_ = 0;
    int eepromAnswerLimit_ = -1;
    uint16_t writeStatus_ = 0;
    SimFx3Stream stream_;
    SimFx3Fpga fpga_;
    SimFx3Sensor sensor_{fpga_};
    // After the stream it pushes into, so that it (and its timer) goes first.
    SimFx3Readout readout_{stream_};
};

} // namespace VexaSim
