/*
 * Turns what the I2C, parallel-bus, "CMD" and Kv hooks deliver into one form of command record,
 * stores it, shows it to the observer and finds a responder for it. The constructor wires the
 * hooks and then builds the models. I2C and parallel commands are answered through Take and
 * QueueReply, while SPI answers are returned from SpiAnswer during the frame itself. Read requests
 * follow a separate path, through the trigger model and then the image stream. The tables, the
 * records and the hooks share the board's lock, which has to be re-entrant because the constructor
 * calls LearnOpcode while holding it.
 */
#include "sim/usb/SimFx2Controller.h"

#include <algorithm>
#include <cstdio>

#include "sim/usb/SimBrivoAdc.h"
#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2CommandWords.h"
#include "sim/usb/SimFx2GainModel.h"
#include "sim/usb/SimFx2GpioModel.h"
#include "sim/usb/SimFx2GuideModel.h"
#include "sim/usb/SimFx2ImageStream.h"
#include "sim/usb/SimFx2ShutterModel.h"
#include "sim/usb/SimFx2StartupModel.h"
#include "sim/usb/SimFx2TriggerModel.h"
#include "sim/usb/SimZelkLens.h"

namespace VexaSim {

namespace {

const std::vector<uint8_t> VymPrefix = {0x56, 0x79, 0x6D};   // "Vym"
// Serves twice: as the I2C prefix of SonySci, and as the start of the frame that SpiAnswer
// rebuilds for a responder.
const std::vector<uint8_t> CmdPrefix = {0x43, 0x4D, 0x44};   // "CMD"
// "CMD" in 16-bit characters, as a Zelk frame starts.
const std::vector<uint8_t> ZelkPrefix = {0x43, 0x00, 0x4D, 0x00, 0x44, 0x00};

// The "CMD" opcodes of the sensor commands and the payload each carries.
struct Opcode
{
    uint8_t opcode;
    int payloadLength;
};
// Lengths count only the bytes after the opcode: for 0x06 the payload ends after 3 + 1 + 16 = 20
// bytes of the frame.
constexpr Opcode SensorOpcodes[] = {{0x02, 2}, {0x04, 0}, {0x06, 16}, {0x53, 0}};

// Not the opposite of UsesCmdChannel: SciCam and SonySci answer true to both, Vym and Brivo only
// to this one, and Zelk to neither.
bool UsesI2C(SimFx2Family family)
{
    return family != SimFx2Family::Zelk;
}

bool UsesCmdChannel(SimFx2Family family)
{
    return family == SimFx2Family::SciCam || family == SimFx2Family::SonySci;
}

using SimFx2CommandWords::Hex;

// The size test comes first so that std::equal cannot run past the end of a short input. An empty
// prefix matches anything, which is how families without one pass through the same check.
bool StartsWith(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& prefix)
{
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}   // namespace

SimFx2Controller::SimFx2Controller(SimFx2Board& board, SimFx2Family family,
                                   SimFx2ViolationSink violation)
    : board_(board), family_(family), violation_(std::move(violation))
{
    // For the remaining families the prefix stays empty, so OnPortWrite takes the first byte of a
    // write as the command.
    if (family_ == SimFx2Family::Vym)
        prefix_ = VymPrefix;
    else if (family_ == SimFx2Family::SonySci)
        prefix_ = CmdPrefix;

    // One lock spans the whole setup, so the hooks and the models behind them appear together to
    // other threads that take it.
    board_.Locked([this] {
        board_.WithI2C([this](SimFx2I2C& i2c) {
            i2c.SetPortWriteObserver(
                [this](const SimFx2I2C::PortWrite& write) { OnPortWrite(write); });
        });
        board_.WithGpif([this](SimFx2Gpif& gpif) {
            gpif.SetFrameObserver([this](const std::vector<uint16_t>& words) { OnFrame(words); });
        });
        board_.WithCmdSlave([this](SimSpiCmdSlave& slave) {
            slave.SetObserver([this](const SimSpiCmdSlave::Command& c) { OnSpi(c); });
        });
        if (UsesCmdChannel(family_))
            for (const Opcode& known : SensorOpcodes)
                LearnOpcode(known.opcode, known.payloadLength);
        // Shared ownership, because the bus keeps the register slave as well; the destructor
        // therefore only removes the observer.
        if (family_ == SimFx2Family::Brivo) {
            kv_ = std::make_shared<SimKvRegisters>(violation_);
            kv_->SetObserver([this](const SimKvRegisters::Write& write) { OnKv(write); });
            board_.WithSpi([this](SimFx2Spi& spi) { spi.Attach(SimKvRegisters::ChipSelect, kv_); });
        }
        guide_ = std::make_unique<SimFx2GuideModel>(board_, *this, violation_);
        shutter_ = std::make_unique<SimFx2ShutterModel>(board_, *this, violation_);
        gpio_ = std::make_unique<SimFx2GpioModel>(board_, *this, violation_);
        if (family_ == SimFx2Family::Zelk)
            lens_ = std::make_unique<SimZelkLens>(board_, *this, violation_);
        if (family_ == SimFx2Family::SonySci)
            gain_ = std::make_unique<SimFx2GainModel>(board_, *this, violation_);
        if (family_ == SimFx2Family::Brivo)
            adc_ = std::make_unique<SimBrivoAdc>(board_, violation_);
        // The image stream has to exist before the trigger model, whose constructor takes a
        // reference to it.
        image_ = std::make_unique<SimFx2ImageStream>(board_, *this, violation_);
        trigger_ = std::make_unique<SimFx2TriggerModel>(board_, *this, violation_, *image_);
        startup_ = std::make_unique<SimFx2StartupModel>(board_, *this, violation_);
        // Installed last because OnReadRequest dereferences trigger_ and image_ without a null
        // check.
        board_.WithGpif([this](SimFx2Gpif& gpif) {
            gpif.SetRequestObserver([this](uint32_t bytes) { OnReadRequest(bytes); });
        });
    });
}

// Each hook captured this, so they are all cleared before the members they reach are destroyed.
// Add a matching removal here for any new hook set in the constructor.
SimFx2Controller::~SimFx2Controller()
{
    board_.Locked([this] {
        board_.WithI2C([](SimFx2I2C& i2c) { i2c.SetPortWriteObserver(nullptr); });
        board_.WithGpif([](SimFx2Gpif& gpif) {
            gpif.SetFrameObserver(nullptr);
            gpif.SetRequestObserver(nullptr);
        });
        board_.WithCmdSlave([this](SimSpiCmdSlave& slave) {
            slave.SetObserver(nullptr);
            // The scripts given to the slave captured this too. learned_ also holds opcodes that
            // models added through LearnOpcode, so those are withdrawn as well.
            for (uint8_t opcode : learned_)
                slave.Forget(opcode);
        });
        if (kv_ != nullptr)
            kv_->SetObserver(nullptr);   // the bus keeps the slave; it records on its own
    });
}

// --- Replies ---

void SimFx2Controller::Respond(SimFx2Transport transport, int command, Responder responder)
{
    // Tests and models have separate tables, so this never overwrites a model's entry. An empty
    // responder would still count as found and throw when called; use ClearResponder to remove
    // one.
    board_.Locked([&] { tests_[{transport, command}] = std::move(responder); });
}

void SimFx2Controller::ClearResponder(SimFx2Transport transport, int command)
{
    board_.Locked([&] { tests_.erase({transport, command}); });
}

void SimFx2Controller::Serve(SimFx2Transport transport, int command, Responder responder)
{
    // A second registration for the same transport and command replaces the first, so two models
    // cannot both answer one key.
    board_.Locked([&] { models_[{transport, command}] = std::move(responder); });
}

// The script holds only the opcode and looks the responder up when the frame arrives, so Serve or
// Respond may be called before or after this, and a responder may be swapped later.
void SimFx2Controller::LearnOpcode(uint8_t opcode, int payloadLength)
{
    board_.Locked([&] {
        learned_.push_back(opcode);
        board_.WithCmdSlave([&](SimSpiCmdSlave& slave) {
            slave.Script(opcode, payloadLength, [this, opcode](const std::vector<uint8_t>& p) {
                return SpiAnswer(opcode, p);
            });
        });
    });
}

// Returns a pointer into one of the maps. It survives insertions of other keys but not the removal
// of its own entry, so use it promptly and under the lock. Null means that neither table has the
// key.
const SimFx2Controller::Responder* SimFx2Controller::Find(const Key& key) const
{
    auto test = tests_.find(key);
    if (test != tests_.end())
        return &test->second;
    auto model = models_.find(key);
    return model != models_.end() ? &model->second : nullptr;
}

// Builds the command for the responder without recording it; OnSpi does the recording. The frame
// holds just the prefix, opcode and payload: opcode 0x02 with payload 10 27 gives 43 4D 44 02 10
// 27. Without a responder the answer is empty.
std::vector<uint8_t> SimFx2Controller::SpiAnswer(uint8_t opcode,
                                                 const std::vector<uint8_t>& payload)
{
    const Responder* responder = Find({SimFx2Transport::Spi, opcode});
    if (responder == nullptr)
        return {};
    SimFx2CameraCommand command;
    command.transport = SimFx2Transport::Spi;
    command.command = opcode;
    command.arguments = payload;
    command.frame = CmdPrefix;
    command.frame.push_back(opcode);
    command.frame.insert(command.frame.end(), payload.begin(), payload.end());
    command.place = board_.CommandIndex();
    return (*responder)(command);
}

void SimFx2Controller::OnReadRequest(uint32_t bytes)
{
    // A true result means the trigger model took the request; the image stream must not then
    // answer it a second time.
    if (!trigger_->OnReadRequest(bytes))
        image_->OnReadRequest(bytes);
}

// For Zelk, bytes 11 22 33 become the words 0x2211 and 0x0033, an odd last byte getting a zero
// high half. For the other families, byte 11 becomes the word 0xA511, so the same three bytes take
// three words.
void SimFx2Controller::QueueReply(const std::vector<uint8_t>& bytes)
{
    std::vector<uint16_t> words;
    if (family_ == SimFx2Family::Zelk) {
        for (size_t i = 0; i < bytes.size(); i += 2)
            words.push_back(
                static_cast<uint16_t>(bytes[i] | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0)));
    } else {
        for (uint8_t b : bytes)
            words.push_back(static_cast<uint16_t>(ReplyHighByte << 8 | b));
    }
    board_.WithGpif([&](SimFx2Gpif& gpif) { gpif.QueueWords(words); });
}

// --- Decoding ---

void SimFx2Controller::OnPortWrite(const SimFx2I2C::PortWrite& write)
{
    // Refused writes are reported and dropped: they reach neither the records nor the observer.
    if (!UsesI2C(family_)) {
        violation_(std::string(Name(family_)) +
                   " camera: a command-port write on I2C: " + Hex(write.data));
        return;
    }
    // The extra byte demanded beyond the prefix is the command. It also rejects an empty write
    // when the prefix is empty, which StartsWith alone would accept.
    if (!StartsWith(write.data, prefix_) || write.data.size() < prefix_.size() + 1) {
        violation_(std::string(Name(family_)) + " camera: an I2C command without the prefix " +
                   (prefix_.empty() ? std::string("(none)") : Hex(prefix_)) +
                   " and a command byte: " + Hex(write.data));
        return;
    }
    SimFx2CameraCommand command;
    command.transport = SimFx2Transport::I2C;
    // With the Vym prefix, 56 79 6D 83 01 gives command 0x83 and the single argument 01.
    command.command = write.data[prefix_.size()];
    command.arguments.assign(write.data.begin() + static_cast<long>(prefix_.size()) + 1,
                             write.data.end());
    command.frame = write.data;
    Take(std::move(command), true);
}

void SimFx2Controller::OnFrame(const std::vector<uint16_t>& words)
{
    // The bus carries words, so each is split low byte first to recover the byte order of the
    // frame: 0x0043 becomes 43 00.
    std::vector<uint8_t> bytes;
    for (uint16_t word : words) {
        bytes.push_back(static_cast<uint8_t>(word & 0xFF));
        bytes.push_back(static_cast<uint8_t>(word >> 8));
    }
    if (family_ != SimFx2Family::Zelk) {
        violation_(std::string(Name(family_)) +
                   " camera: a command frame on the parallel bus: " + Hex(bytes));
        return;
    }
    // At least 8 bytes are needed, and the size is tested before byte 7 is read. The words 0043
    // 004D 0044 0083 0001 pass and give command 0x83 with arguments 01 00.
    if (!StartsWith(bytes, ZelkPrefix) || bytes.size() < ZelkPrefix.size() + 2 ||
        bytes[ZelkPrefix.size() + 1] != 0) {
        violation_("Zelk camera: a parallel-bus frame that is not 43 00 4D 00 44 00, command, "
                   "00: " +
                   Hex(bytes));
        return;
    }
    SimFx2CameraCommand command;
    command.transport = SimFx2Transport::Parallel;
    command.command = bytes[ZelkPrefix.size()];
    command.arguments.assign(bytes.begin() + static_cast<long>(ZelkPrefix.size()) + 2, bytes.end());
    // Moved only after the command and arguments have been copied out of it.
    command.frame = std::move(bytes);
    Take(std::move(command), true);
}

void SimFx2Controller::OnSpi(const SimSpiCmdSlave::Command& transaction)
{
    SimFx2CameraCommand command;
    command.transport = SimFx2Transport::Spi;
    command.frame = transaction.raw;
    // Otherwise the command keeps its default of -1 and no arguments, and just the raw bytes are
    // recorded.
    if (transaction.framed && transaction.opcode >= 0) {
        command.command = transaction.opcode;
        // A known length lets the payload be separated from the answer bytes that trail it.
        // Without one, everything after the three prefix bytes and the opcode is kept, hence the
        // offset of 4.
        if (transaction.known)
            command.arguments = transaction.payload;
        else
            command.arguments.assign(transaction.raw.begin() + 4, transaction.raw.end());
    }
    // A command that asked for no answer never reached its responder inside the frame.
    const bool unanswered = transaction.framed && transaction.known && transaction.answered == 0;
    Take(std::move(command), false);   // the slave answered inside the frame
    // Called for the responder's side effects, and after the record is made. When the slave did
    // ask for an answer the order is reversed: the responder has already run by the time the
    // command is recorded.
    if (unanswered)
        SpiAnswer(static_cast<uint8_t>(transaction.opcode), transaction.payload);
}

void SimFx2Controller::OnKv(const SimKvRegisters::Write& write)
{
    SimFx2CameraCommand command;
    command.transport = SimFx2Transport::Kv;
    command.command = write.reg;
    // The value 0x0ABC is stored as BC 0A.
    command.arguments = {static_cast<uint8_t>(write.value & 0xFF),
                         static_cast<uint8_t>(write.value >> 8)};
    command.frame = write.bytes;
    const Responder* responder = Find({SimFx2Transport::Kv, write.reg});
    Take(command, false);   // a register write has no reply
    if (responder != nullptr)
        (*responder)(command);
}

// The place is set first, so the stored record and the observer's copy agree. The responder is
// looked up after the observer has run, so one that the observer installs already answers this
// command. A command without a responder is recorded and simply gets no reply.
void SimFx2Controller::Take(SimFx2CameraCommand command, bool reply)
{
    command.place = board_.CommandIndex();
    commands_.push_back(command);
    if (observer_)
        observer_(command);
    if (!reply)
        return;
    if (const Responder* responder = Find({command.transport, command.command}))
        QueueReply((*responder)(command));
}

// --- Observer and records ---

void SimFx2Controller::SetObserver(Observer observer)
{
    board_.Locked([&] { observer_ = std::move(observer); });
}

// Returns a copy made under the lock, which the caller can walk while further commands arrive.
std::vector<SimFx2CameraCommand> SimFx2Controller::Commands() const
{
    return board_.Locked([this] { return commands_; });
}

std::vector<SimFx2CameraCommand> SimFx2Controller::Commands(SimFx2Transport transport) const
{
    return board_.Locked([&] {
        std::vector<SimFx2CameraCommand> some;
        for (const SimFx2CameraCommand& command : commands_)
            if (command.transport == transport)
                some.push_back(command);
        return some;
    });
}

void SimFx2Controller::ClearCommands()
{
    board_.Locked([this] { commands_.clear(); });
}

// Both sources are read under one lock, so the list describes a single moment. It is empty when no
// reply bytes are queued and the image stream reports nothing.
std::vector<std::string> SimFx2Controller::Leftovers() const
{
    return board_.Locked([this] {
        std::vector<std::string> left;
        const size_t queued = board_.WithGpif([](SimFx2Gpif& gpif) { return gpif.BytesQueued(); });
        if (queued > 0)
            left.push_back(std::string(Name(family_)) + " camera: " + std::to_string(queued) +
                           " reply bytes queued on the parallel bus and never read");
        for (std::string& more : image_->Leftovers())
            left.push_back(std::move(more));
        return left;
    });
}

const char* SimFx2Controller::Name(SimFx2Family family)
{
    switch (family) {
        case SimFx2Family::Vym:
            return "Vym";
        case SimFx2Family::Zelk:
            return "Zelk";
        case SimFx2Family::Brivo:
            return "Brivo";
        case SimFx2Family::SciCam:
            return "SciCam";
        case SimFx2Family::SonySci:
            return "SonySci";
    }
    // Reached only by a value outside the enumeration, such as one made by a cast.
    return "?";
}

const char* SimFx2Controller::Name(SimFx2Transport transport)
{
    switch (transport) {
        case SimFx2Transport::I2C:
            return "I2C";
        case SimFx2Transport::Parallel:
            return "Parallel";
        case SimFx2Transport::Spi:
            return "SPI";
        case SimFx2Transport::Kv:
            return "Kv";
    }
    return "?";
}

// A negative command has no byte worth showing, since masking -1 would print FF, so it reads as
// raw: "SPI raw [01 02] at 7". Otherwise just the low 8 bits of the command are printed.
std::string SimFx2Controller::Describe(const SimFx2CameraCommand& command)
{
    char head[32];
    std::snprintf(head, sizeof head, "%s %02X [", Name(command.transport),
                  static_cast<unsigned>(command.command & 0xFF));
    std::string text =
        command.command < 0 ? std::string(Name(command.transport)) + " raw [" : std::string(head);
    return text + Hex(command.frame) + "] at " + std::to_string(command.place);
}

}   // namespace VexaSim
