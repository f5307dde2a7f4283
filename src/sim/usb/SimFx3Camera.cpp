/*
 * Answers the control requests of a simulated FX3 camera and passes its bulk reads to an image
 * stream. A control request first meets any failure arranged for it, then a replacement handler,
 * then the built-in dispatch, and is recorded with its result whichever of them answered. Commands
 * feed a store of values that the host reads back in two steps, a select and then a read; EEPROM
 * reads work in the same two steps. The sensor, readout and FPGA parts are told of the requests
 * that concern them. One mutex guards the camera's own state and is released before hooks,
 * handlers and these parts are called.
 */
#include "sim/usb/SimFx3Camera.h"

#include <algorithm>
#include <cstring>

namespace VexaSim {

namespace {

constexpr uint8_t TypeOut = 0x40;
constexpr uint8_t TypeIn = 0xC0;
// The gain and offset presets, whose two-argument commands the firmware keeps as three words.
constexpr uint16_t FirstPresetCode = 0x502;
constexpr uint16_t LastPresetCode = 0x504;

// The requests the firmware knows, with the direction each must use.
struct KnownRequest
{
    uint8_t request;
    uint8_t type;
};
// A request that is not listed here stalls without a violation. Those listed but without a case of
// their own in Dispatch are answered from blocks_, so a new block request needs an entry here and
// a default in the constructor.
constexpr KnownRequest KnownRequests[] = {
    {0x90, TypeOut}, {0x91, TypeIn}, {0x92, TypeOut}, {0x31, TypeOut}, {0xA1, TypeOut},
    {0xB1, TypeIn},  {0xC1, TypeIn}, {0xC3, TypeIn},  {0xC4, TypeIn},  {0xC2, TypeIn},
    {0xB2, TypeIn},  {0x93, TypeOut}, {0x94, TypeIn}, {0x95, TypeOut}, {0x22, TypeIn},
    {0x30, TypeIn},  {0x32, TypeOut},
};

const KnownRequest* FindKnown(uint8_t request)
{
    for (const KnownRequest& known : KnownRequests)
        if (known.request == request)
            return &known;
    return nullptr;
}

// Reads two bytes without a check, so callers test the length first. The bytes 02 05 give 0x0502.
uint16_t Le16(const unsigned char* data)
{
    return static_cast<uint16_t>(data[0] | (data[1] << 8));
}

SimFx3Camera::Bytes Le16Bytes(uint16_t word)
{
    return {static_cast<unsigned char>(word & 0xFF), static_cast<unsigned char>(word >> 8)};
}

// Text-like blocks default to printable bytes and no zero, as a firmware that fills them
// completely would leave them.
SimFx3Camera::Bytes TextPattern(size_t size)
{
    SimFx3Camera::Bytes bytes(size);
    // A block of 40 bytes holds A to Z and then A to N.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>('A' + i % 26);
    return bytes;
}

} // namespace

SimFx3Camera::SimFx3Camera(uint16_t productID)
    : SimUsbPersonalityBase("FX3 camera", 0xF0C5, productID), eeprom_(EepromSize, 0xFF)
{
    SetBcdUSB(0x0300);
    // Each block's size is the longest answer its request can give, until SetBlock replaces it.
    blocks_[0xB1] = TextPattern(40);
    blocks_[0xC1] = TextPattern(32);
    blocks_[0xC3] = TextPattern(4096);
    blocks_[0xC4] = Bytes(16, 0);
    blocks_[0xC2] = Bytes(12, 0);
    blocks_[0xB2] = Bytes(260, 0);
    blocks_[0x22] = Bytes(40, 0);   // the firmware-presence probe: running firmware answers 40
}

// --- Dispatcher ---

int SimFx3Camera::Control(SimControlRequest& request)
{
    // The handler is copied under the lock and called after it, so it may use the camera's own
    // methods, which lock the same mutex.
    Handler handler;
    std::optional<int> failure;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // An arranged failure is used up even when a handler is set, and it wins over the handler.
        // The failed request then changes no camera state beyond the record.
        failure = TakeFailure(request.request);
        auto found = handlers_.find(request.request);
        if (found != handlers_.end())
            handler = found->second;
    }
    int result;
    if (failure)
        result = *failure;
    else if (handler)
        result = handler(request);
    else
        result = Dispatch(request);
    // Recorded last, because the data of an IN request exists only once it has been answered.
    Record(request, result);
    return result;
}

int SimFx3Camera::Dispatch(SimControlRequest& request)
{
    const KnownRequest* known = FindKnown(request.request);
    if (known == nullptr)
        return LIBUSB_ERROR_PIPE;
    // For a known request, a wrong direction or a non-zero value or index is a violation as well
    // as a stall, so a host's mistake shows up in the test.
    if (request.requestType != known->type)
        return Fault("request type " + std::to_string(request.requestType) +
                                  " for request " + std::to_string(request.request));
    if (request.value != 0 || request.index != 0)
        return Fault("non-zero value or index for request " +
                                  std::to_string(request.request));

    switch (request.request) {
    case 0x90: return CommandRequest(request);
    case 0x92: return SelectRequest(request);
    case 0x91: return ValueRequest(request);
    case 0x93: return EepromWriteRequest(request);
    case 0x95: return EepromSetupRequest(request);
    case 0x94: return EepromReadRequest(request);
    case 0x31:
    case 0xA1:
        // Both requests must come without data, but only 0x31 resets the FPGA.
        if (request.length != 0)
            return Fault("data with request " + std::to_string(request.request));
        if (request.request == 0x31)
            fpga_.Reset();
        return 0;
    case 0x30: return fpga_.Status(request, Link());
    case 0x32: return fpga_.Data(request, Link());
    default: {
        // The lock covers the copy too, as Answer reads the stored block directly.
        std::lock_guard<std::mutex> hold(mutex_);
        return Answer(request, blocks_[request.request]);
    }
    }
}

int SimFx3Camera::Answer(SimControlRequest& request, const Bytes& bytes) const
{
    // The shorter side decides: a block of 40 bytes gives 40 to a request for 64, and 16 to a
    // request for 16. With nothing to copy, the buffer is not touched.
    size_t count = std::min<size_t>(request.length, bytes.size());
    if (count > 0)
        std::memcpy(request.data, bytes.data(), count);
    return static_cast<int>(count);
}

// Callers release mutex_ before they come here, since the link is outside code.
int SimFx3Camera::Fault(const std::string& reason)
{
    if (SimDeviceLink* link = Link())
        link->Violation("FX3 camera: " + reason);
    return LIBUSB_ERROR_PIPE;
}

// The caller holds mutex_. With skip 1 and times 2, the first request passes, the second and third
// fail, and the fourth passes again. A times of 0 or less never runs out.
std::optional<int> SimFx3Camera::TakeFailure(uint8_t request)
{
    auto found = failures_.find(request);
    if (found == failures_.end())
        return std::nullopt;
    Failure& failure = found->second;
    if (failure.skip > 0) {
        --failure.skip;
        return std::nullopt;
    }
    // The code is copied first, because erasing the entry ends the reference to it.
    int code = failure.code;
    if (failure.times > 0 && --failure.times == 0)
        failures_.erase(found);
    return code;
}

void SimFx3Camera::Record(const SimControlRequest& request, int result)
{
    ControlRecord control;
    control.requestType = request.requestType;
    control.request = request.request;
    control.value = request.value;
    control.index = request.index;
    control.length = request.length;
    control.timeout = request.timeout;
    control.result = result;
    if (request.data != nullptr) {
        // For an IN request only the bytes answered count, none if it failed; for an OUT request
        // all that were sent, even if it was refused.
        size_t count = request.IsIn() ? static_cast<size_t>(std::max(result, 0)) : request.length;
        // A handler may return more than the request's length, and the copy must not run past the
        // buffer.
        count = std::min<size_t>(count, request.length);
        control.data.assign(request.data, request.data + count);
    }
    std::lock_guard<std::mutex> hold(mutex_);
    controls_.push_back(std::move(control));
}

void SimFx3Camera::SetHandler(uint8_t request, Handler handler)
{
    std::lock_guard<std::mutex> hold(mutex_);
    handlers_[request] = std::move(handler);
}

void SimFx3Camera::ClearHandler(uint8_t request)
{
    std::lock_guard<std::mutex> hold(mutex_);
    handlers_.erase(request);
}

std::vector<SimFx3Camera::ControlRecord> SimFx3Camera::Controls() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return controls_;
}

std::vector<SimFx3Camera::ControlRecord> SimFx3Camera::Controls(uint8_t request) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<ControlRecord> some;
    for (const ControlRecord& control : controls_)
        if (control.request == request)
            some.push_back(control);
    return some;
}

void SimFx3Camera::ClearControls()
{
    std::lock_guard<std::mutex> hold(mutex_);
    controls_.clear();
}

void SimFx3Camera::FailRequest(uint8_t request, int code, int times, int skip)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Replaces an earlier failure for the same request, along with what was left of its counts.
    failures_[request] = Failure{code, times, skip};
}

// --- Value store ---

int SimFx3Camera::CommandRequest(SimControlRequest& request)
{
    // The first two bytes are the command code, so anything shorter cannot be read; arguments are
    // optional.
    if (request.length < 2 || request.length > MaxCommandBytes)
        return Fault("a command of " + std::to_string(request.length) + " bytes");
    Command command;
    command.code = Le16(request.data);
    command.arguments.assign(request.data + 2, request.data + request.length);
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // A command made to fail stops here: it reaches neither the sensor nor the value store nor
        // Commands(), though Controls() still shows it.
        auto fault = commandFaults_.find(command.code);
        if (fault != commandFaults_.end()) {
            if (--fault->second == 0)
                commandFaults_.erase(fault);
            return LIBUSB_ERROR_PIPE;
        }
    }
    // The sensor comes before the store, so a command it refuses leaves no value behind.
    if (SimFx3Sensor::HandlesCommand(command.code)) {
        int result = sensor_.Command(command.code, command.arguments, request.length, Link());
        if (result < 0)
            return result;
    }
    CommandHook hook;
    bool packed = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        commands_.push_back(command);
        // A single-word argument becomes the value of the same code, so a later select and read
        // returns what was written.
        if (command.arguments.size() == 2)
            values_[command.code] = command.arguments;
        if (command.arguments.size() == 4 && command.code >= FirstPresetCode &&
            command.code <= LastPresetCode) {
            // The stored form puts the word 1 in front: arguments 10 00 20 00 are kept as 01 00 10
            // 00 20 00.
            Bytes preset = Le16Bytes(1);
            preset.insert(preset.end(), command.arguments.begin(), command.arguments.end());
            values_[command.code] = preset;
        }
        auto found = commandHooks_.find(command.code);
        if (found != commandHooks_.end())
            hook = found->second;
        // Looked up after the store above, so a command that changes this value already counts for
        // itself. Without a stored value of at least two bytes, the mode is not packed.
        auto mode = values_.find(SimFx3Readout::BitSendModeValue);
        packed = mode != values_.end() && mode->second.size() >= 2 &&
            (mode->second[0] | mode->second[1]) != 0;
    }
    // The readout acts before the hook, so a hook sees the camera as the command left it.
    readout_.Command(command.code, command.arguments, sensor_.IsPowered(), packed, Link());
    if (hook)
        hook(command);
    return request.length;
}

int SimFx3Camera::SelectRequest(SimControlRequest& request)
{
    if (request.length != 2)
        return Fault("a value select of " + std::to_string(request.length) + " bytes");
    std::lock_guard<std::mutex> hold(mutex_);
    // The selection stays until the next select, so one select can serve several reads.
    selected_ = Le16(request.data);
    return 2;
}

int SimFx3Camera::ValueRequest(SimControlRequest& request)
{
    uint16_t code;
    Bytes answer;
    AnswerHook hook;
    {
        std::unique_lock<std::mutex> hold(mutex_);
        if (!selected_) {
            // The lock is released by hand because Fault calls the link.
            hold.unlock();
            return Fault("a value answer without a select");
        }
        code = *selected_;
        auto stored = values_.find(code);
        // A code that was never stored answers zeros, as many as the host asked for.
        answer = stored != values_.end() ? stored->second : Bytes(request.length, 0);
        auto found = answerHooks_.find(code);
        if (found != answerHooks_.end())
            hook = found->second;
    }
    // The stored bytes go to the sensor first and to the hook after it. Either can fail the
    // request with a negative result, and then nothing is copied to the host.
    if (SimFx3Sensor::HandlesValue(code)) {
        int result = sensor_.Answer(code, answer);
        if (result < 0)
            return result;
    }
    if (hook) {
        int result = hook(code, answer);
        if (result < 0)
            return result;
    }
    return Answer(request, answer);
}

void SimFx3Camera::OnCommand(uint16_t code, CommandHook hook)
{
    std::lock_guard<std::mutex> hold(mutex_);
    commandHooks_[code] = std::move(hook);
}

void SimFx3Camera::FailCommand(uint16_t code)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Calls add up: two calls make the next two commands with this code stall, and the third goes
    // through.
    ++commandFaults_[code];
}

void SimFx3Camera::OnAnswer(uint16_t code, AnswerHook hook)
{
    std::lock_guard<std::mutex> hold(mutex_);
    answerHooks_[code] = std::move(hook);
}

std::vector<SimFx3Camera::Command> SimFx3Camera::Commands() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return commands_;
}

void SimFx3Camera::ClearCommands()
{
    std::lock_guard<std::mutex> hold(mutex_);
    commands_.clear();
}

void SimFx3Camera::SetValue(uint16_t code, Bytes bytes)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Bytes are kept at any length; a read then gives at most that many.
    values_[code] = std::move(bytes);
}

void SimFx3Camera::SetWord(uint16_t code, uint16_t word)
{
    // SetValue takes the lock, so it must not be held here.
    SetValue(code, Le16Bytes(word));
}

std::optional<SimFx3Camera::Bytes> SimFx3Camera::Value(uint16_t code) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = values_.find(code);
    if (found == values_.end())
        return std::nullopt;
    return found->second;
}

// --- Blocks ---

void SimFx3Camera::SetBlock(uint8_t request, Bytes bytes)
{
    std::lock_guard<std::mutex> hold(mutex_);
    blocks_[request] = std::move(bytes);
}

SimFx3Camera::Bytes SimFx3Camera::Block(uint8_t request) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = blocks_.find(request);
    // A request without a block gives an empty result, and no entry is created for it.
    return found != blocks_.end() ? found->second : Bytes();
}

SimFx3Camera::Bytes SimFx3Camera::ErrorRecords(
    const std::vector<std::tuple<int32_t, int32_t, uint16_t>>& records)
{
    Bytes bytes(260, 0);
    size_t at = 0;
    for (const auto& [value1, value2, value3] : records) {
        // A record takes 10 bytes, so 26 fill the 260; further ones are dropped, and unused space
        // stays zero.
        if (at + 10 > bytes.size())
            break;
        // The unsigned form keeps the bits of negative numbers. The record (-1, 2, 0x0102) becomes
        // FF FF FF FF 02 00 00 00 02 01.
        uint32_t words[2] = {static_cast<uint32_t>(value1), static_cast<uint32_t>(value2)};
        for (uint32_t word : words)
            for (int shift = 0; shift < 32; shift += 8)
                bytes[at++] = static_cast<unsigned char>((word >> shift) & 0xFF);
        bytes[at++] = static_cast<unsigned char>(value3 & 0xFF);
        bytes[at++] = static_cast<unsigned char>(value3 >> 8);
    }
    return bytes;
}

// --- EEPROM ---

int SimFx3Camera::EepromSetupRequest(SimControlRequest& request)
{
    if (request.length != 4)
        return Fault("an EEPROM read set-up of " + std::to_string(request.length) +
                                  " bytes");
    std::lock_guard<std::mutex> hold(mutex_);
    // Two little-endian words, first the address and then the length. They stay in force until the
    // next set-up, so a read can be repeated.
    eepromRead_ = std::make_pair(static_cast<int>(Le16(request.data)),
                                 static_cast<int>(Le16(request.data + 2)));
    return 4;
}

int SimFx3Camera::EepromReadRequest(SimControlRequest& request)
{
    Bytes answer;
    {
        std::unique_lock<std::mutex> hold(mutex_);
        if (!eepromRead_) {
            hold.unlock();
            return Fault("an EEPROM read without its set-up");
        }
        auto [address, length] = *eepromRead_;
        answer.reserve(static_cast<size_t>(length) + 1);
        // The status byte comes before the data, so a host that wants 16 bytes must ask for 17.
        answer.push_back(eepromReadStatus_);
        // Addresses past the end wrap round to the start of the EEPROM.
        for (int i = 0; i < length; ++i)
            answer.push_back(eeprom_[static_cast<size_t>((address + i) % EepromSize)]);
        // A negative limit means none. The status byte counts towards it, so a limit of 1 leaves
        // only the status and 0 an empty answer.
        if (eepromAnswerLimit_ >= 0 && answer.size() > static_cast<size_t>(eepromAnswerLimit_))
            answer.resize(static_cast<size_t>(eepromAnswerLimit_));
    }
    return Answer(request, answer);
}

int SimFx3Camera::EepromWriteRequest(SimControlRequest& request)
{
    // The size test comes first, as the length field lies in bytes 2 and 3. A write of three bytes
    // is 7 long: 00 10 03 00 and the data, for address 0x1000.
    if (request.length < 4 || request.length != 4 + Le16(request.data + 2))
        return Fault("an EEPROM write whose length field does not match its data");
    EepromWrite write;
    write.address = Le16(request.data);
    write.data.assign(request.data + 4, request.data + request.length);
    std::lock_guard<std::mutex> hold(mutex_);
    for (size_t i = 0; i < write.data.size(); ++i)
        eeprom_[(static_cast<size_t>(write.address) + i) % EepromSize] = write.data[i];
    eepromWrites_.push_back(std::move(write));
    // The outcome is put in the value store, where the host fetches it with an ordinary select and
    // read. Each write replaces what was there.
    values_[WriteStatusCode] = Le16Bytes(writeStatus_);
    return request.length;
}

void SimFx3Camera::SetEeprom(int address, const Bytes& bytes)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Changes the contents as a test's preparation: it adds nothing to EepromWrites() and leaves
    // the write status alone.
    for (size_t i = 0; i < bytes.size(); ++i)
        eeprom_[(static_cast<size_t>(address) + i) % EepromSize] = bytes[i];
}

SimFx3Camera::Bytes SimFx3Camera::Eeprom(int address, int length) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    Bytes bytes;
    for (int i = 0; i < length; ++i)
        bytes.push_back(eeprom_[static_cast<size_t>((address + i) % EepromSize)]);
    return bytes;
}

std::vector<SimFx3Camera::EepromWrite> SimFx3Camera::EepromWrites() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return eepromWrites_;
}

void SimFx3Camera::SetEepromReadStatus(uint8_t status)
{
    std::lock_guard<std::mutex> hold(mutex_);
    eepromReadStatus_ = status;
}

void SimFx3Camera::SetEepromAnswerLimit(int bytes)
{
    std::lock_guard<std::mutex> hold(mutex_);
    eepromAnswerLimit_ = bytes;
}

void SimFx3Camera::SetWriteStatus(uint16_t status)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Takes effect with the next EEPROM write; a status already stored is not changed.
    writeStatus_ = status;
}

// --- Image stream ---

SimBulkResult SimFx3Camera::Bulk(SimBulkRequest& request)
{
    // The image stream has this one endpoint; a transfer on any other is a violation and fails at
    // once instead of waiting for its time limit.
    if (request.endpoint != 0x84) {
        if (SimDeviceLink* link = Link())
            link->Violation("FX3 camera: bulk transfer on endpoint " +
                            std::to_string(request.endpoint));
        return SimBulkResult::Done(LIBUSB_ERROR_PIPE);
    }
    // Served without mutex_, so control requests from other threads are not held up by a transfer
    // in progress.
    return stream_.Serve(request, Link());
}

} // namespace VexaSim
