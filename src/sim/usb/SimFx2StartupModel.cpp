/*
 * Builds the replies a simulated camera gives while starting up, from values that a test sets
 * through the public members. The constructor registers command handlers for the controller's
 * family: Vym requests all go through OnVym, while SciCam and SonySci requests have a handler for
 * each opcode. Those two also put OnRawSpi in front of the command slave's existing raw responder,
 * because their application start is polled with unframed bytes after the command has armed it.
 * Handlers read the state when a request arrives, so a changed setting shows in the next reply.
 */
#include "sim/usb/SimFx2StartupModel.h"

#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2Controller.h"

namespace VexaSim {

namespace {
// Low byte first: 0x0102 is appended as 02 01. Bits above the sixteenth are dropped.
void PutLittle16(std::vector<uint8_t>& bytes, int value)
{
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
    bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

// High byte first: 0x0102 is appended as 01 02.
void PutBig16(std::vector<uint8_t>& bytes, int value)
{
    bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    bytes.push_back(static_cast<uint8_t>(value & 0xFF));
}

// Overwrites two bytes without growing the vector, so at + 1 must lie inside it.
void PutBig16At(std::vector<uint8_t>& bytes, size_t at, int value)
{
    bytes[at] = static_cast<uint8_t>((value >> 8) & 0xFF);
    bytes[at + 1] = static_cast<uint8_t>(value & 0xFF);
}

constexpr size_t SciCamBlockLength = 64;
// Characters sit at 21, 23 and so on up to 63, so 22 fit in the 64-byte block.
constexpr size_t SciCamDescriptionStart = 21;
constexpr size_t SonySciBlockLength = 128;
}   // namespace

SimFx2StartupModel::SimFx2StartupModel(SimFx2Board& board, SimFx2Controller& controller,
                                       SimFx2ViolationSink violation)
    : board_(board), controller_(controller), violation_(std::move(violation))
{
    const SimFx2Family family = controller.Family();
    if (family == SimFx2Family::Vym) {
        for (int command :
             {EchoCommand, ResetCommand, InformationCommand, AppInitCommand, IdentityCommand})
            controller.Serve(SimFx2Transport::I2C, command,
                             [this](const SimFx2CameraCommand& c) { return OnVym(c); });
        return;
    }
    // For the remaining families nothing is registered, and the destructor tests the same two
    // families before it touches the slave.
    if (family != SimFx2Family::SciCam && family != SimFx2Family::SonySci)
        return;

    for (int opcode : {InformationOpcode, AppInitCommand, IdentityCommand, ClearVRegOpcode})
        controller.LearnOpcode(static_cast<uint8_t>(opcode), 0);
    controller.Serve(SimFx2Transport::Spi, InformationOpcode, [this](const SimFx2CameraCommand&) {
        return controller_.Family() == SimFx2Family::SciCam ? SciCamBlock() : SonySciBlock();
    });
    controller.Serve(SimFx2Transport::Spi, AppInitCommand, [this](const SimFx2CameraCommand&) {
        // A repeated command starts the wait count again. The empty reply is deliberate: the
        // answers come from OnRawSpi as the host polls.
        appInitArmed_ = true;
        appInitReads_ = 0;
        return std::vector<uint8_t>{};
    });
    if (family == SimFx2Family::SonySci) {
        controller.Serve(SimFx2Transport::Spi, IdentityCommand, [this](const SimFx2CameraCommand&) {
            std::vector<uint8_t> reply = {Unused, Unused};
            // Only the low 16 flag bits fit this reply; the Vym reply carries all 32.
            PutBig16(reply, static_cast<int>(flags_ & 0xFFFF));
            PutBig16(reply, serial_);
            return reply;
        });
        controller.Serve(SimFx2Transport::Spi, ClearVRegOpcode, [this](const SimFx2CameraCommand&) {
            std::vector<uint8_t> reply;
            PutBig16(reply, clearVRegMs_);
            return reply;
        });
    }
    board_.WithCmdSlave([this](SimSpiCmdSlave& slave) {
        // The earlier responder is kept so that messages not meant for the application start still
        // reach it, and so that the destructor can put it back.
        previousRaw_ = slave.GetRawResponder();
        slave.SetRawResponder([this](const std::vector<uint8_t>& sent) { return OnRawSpi(sent); });
    });
}

// Puts back the responder found at construction, because the installed one captures this object
// and must not be called once it is gone.
SimFx2StartupModel::~SimFx2StartupModel()
{
    const SimFx2Family family = controller_.Family();
    if (family == SimFx2Family::SciCam || family == SimFx2Family::SonySci)
        board_.WithCmdSlave([this](SimSpiCmdSlave& slave) { slave.SetRawResponder(previousRaw_); });
}

// --- Script ---

void SimFx2StartupModel::SetInformation(const Information& information)
{
    board_.Locked([&] { information_ = information; });
}

SimFx2StartupModel::Information SimFx2StartupModel::GetInformation() const
{
    return board_.Locked([this] { return information_; });
}

void SimFx2StartupModel::CutInformationAfter(int bytes)
{
    board_.Locked([&] { cutAfter_ = bytes; });
}

void SimFx2StartupModel::ScriptEcho(std::vector<Echo> replies)
{
    board_.Locked([&] {
        // A new script drops unused entries, and the index must return to 0 or the new script
        // would be entered part way through.
        echoes_ = std::move(replies);
        nextEcho_ = 0;
    });
}

void SimFx2StartupModel::SetAppInit(const AppInit& appInit)
{
    board_.Locked([&] { appInit_ = appInit; });
}

void SimFx2StartupModel::SetIdentity(uint32_t flags, uint16_t serial)
{
    board_.Locked([&] {
        flags_ = flags;
        serial_ = serial;
    });
}

void SimFx2StartupModel::SilenceIdentity(int k)
{
    board_.Locked([&] { identitySilent_ = k; });
}

void SimFx2StartupModel::SetClearVRegMs(int ms)
{
    board_.Locked([&] { clearVRegMs_ = ms; });
}

void SimFx2StartupModel::StallOpcode(int opcode, int times)
{
    board_.WithSpi([&](SimFx2Spi& spi) {
        // The rule matches the framed bytes on the bridge: opcode 0x3E stalls chunks that start
        // with 'C', 'M', 'D', 0x3E. The stall comes before any byte is exchanged, so the opcode's
        // handler does not run for that chunk.
        spi.StallChunksStartingWith({'C', 'M', 'D', static_cast<uint8_t>(opcode)}, times);
    });
}

int SimFx2StartupModel::ResetsSeen() const
{
    return board_.Locked([this] { return resets_; });
}

int SimFx2StartupModel::EchoesSeen() const
{
    return board_.Locked([this] { return echoesSeen_; });
}

// --- Vym ---

std::vector<uint8_t> SimFx2StartupModel::OnVym(const SimFx2CameraCommand& command)
{
    switch (command.command) {
        case EchoCommand: {
            ++echoesSeen_;
            // An entry is taken before the probe is checked, so an unknown byte uses one up as
            // well. After the last entry the default, a right answer, applies.
            const Echo echo = nextEcho_ < echoes_.size() ? echoes_[nextEcho_++] : Echo{};
            const uint8_t probe = command.arguments.empty() ? 0 : command.arguments[0];
            // The probe's position selects its answer: 0x3A is entry 0 and gives 0xC5. -1 marks a
            // byte that is not a probe.
            int index = -1;
            for (int i = 0; i < 6; ++i)
                if (EchoProbes[i] == probe)
                    index = i;
            // The controller echoes its own probes only.
            if (index < 0 || echo.kind == Echo::Silent)
                return {};
            const uint8_t answer = EchoAnswers[index];
            // Inverting the answer guarantees a mismatch: for probe 0x3A it turns 0xC5 back into
            // 0x3A, repeated wrongWords times.
            if (echo.kind == Echo::Wrong)
                return std::vector<uint8_t>(static_cast<size_t>(echo.wrongWords),
                                            static_cast<uint8_t>(answer ^ 0xFF));
            return {answer};
        }
        case ResetCommand:
            ++resets_;
            return {};
        case InformationCommand: {
            std::vector<uint8_t> block = VymBlock();
            // A negative limit, or one not below the block's length, leaves it whole; 0 gives an
            // empty reply.
            if (cutAfter_ >= 0 && static_cast<size_t>(cutAfter_) < block.size())
                block.resize(static_cast<size_t>(cutAfter_));
            return block;
        }
        case AppInitCommand: {
            // The endless case is a finite queue of EndlessWaits words, and it overrides both
            // waits and last.
            if (appInit_.endless)
                return std::vector<uint8_t>(EndlessWaits, 'W');
            // With waits 2 and last 'I' the reply is 'W', 'W', 'I'; without a last byte it ends
            // after the waits.
            std::vector<uint8_t> reply(static_cast<size_t>(appInit_.waits), 'W');
            if (appInit_.last.has_value())
                reply.push_back(*appInit_.last);
            return reply;
        }
        case IdentityCommand: {
            // A positive count falls by one per silent request, while a negative one is never
            // changed and so silences them all.
            if (identitySilent_ != 0) {
                if (identitySilent_ > 0)
                    --identitySilent_;
                return {};
            }
            std::vector<uint8_t> reply;
            // The low half goes first, so flags 0x00012345 are sent as 45 23 01 00.
            PutLittle16(reply, static_cast<int>(flags_ & 0xFFFF));
            PutLittle16(reply, static_cast<int>(flags_ >> 16));
            PutLittle16(reply, serial_);
            return reply;
        }
        default:
            return {};
    }
}

std::vector<uint8_t> SimFx2StartupModel::VymBlock() const
{
    const Information& info = information_;
    std::vector<uint8_t> block;
    // The texts have no fixed length, so later fields move with them and a reader must find both
    // NULs first. The default values give 51 bytes.
    PutLittle16(block, info.protocol);
    block.insert(block.end(), info.description.begin(), info.description.end());
    block.push_back(0);
    block.insert(block.end(), info.manufacturer.begin(), info.manufacturer.end());
    block.push_back(0);
    PutLittle16(block, info.capabilities);
    // Sizes are sent one higher than configured: width 640 goes out as 641, bytes 81 02.
    PutLittle16(block, info.width + 1);
    PutLittle16(block, info.height + 1);
    PutLittle16(block, info.xPixelSize);
    PutLittle16(block, info.yPixelSize);
    PutLittle16(block, info.xBinMax);
    PutLittle16(block, info.yBinMax);
    PutLittle16(block, 0);
    return block;
}

// --- SciCam and SonySci ---

std::vector<uint8_t> SimFx2StartupModel::SciCamBlock() const
{
    const Information& info = information_;
    // Filling with Unused first means that positions not written below keep 0x5A, including the
    // gaps between characters.
    std::vector<uint8_t> block(SciCamBlockLength, Unused);
    // The protocol is split over two odd positions: 0x0102 puts 02 at 1 and 01 at 3.
    block[1] = static_cast<uint8_t>(info.protocol & 0xFF);
    block[3] = static_cast<uint8_t>((info.protocol >> 8) & 0xFF);
    block[5] = static_cast<uint8_t>(info.capabilities & 0xFF);
    PutBig16At(block, 6, info.width);
    PutBig16At(block, 8, info.height);
    PutBig16At(block, 10, info.xPixelSize);
    PutBig16At(block, 12, info.yPixelSize);
    PutBig16At(block, 14, info.xBinMax);
    PutBig16At(block, 16, info.yBinMax);
    size_t at = SciCamDescriptionStart;
    for (char c : info.description) {
        // A description longer than 22 characters is cut here.
        if (at >= SciCamBlockLength)
            break;
        block[at] = static_cast<uint8_t>(c);
        at += 2;
    }
    // The NUL is written only if a slot is left: 16 characters end at 51 and put it at 53, while
    // 22 fill the block and leave none.
    if (at < SciCamBlockLength)
        block[at] = 0;
    return block;
}

std::vector<uint8_t> SimFx2StartupModel::SonySciBlock() const
{
    const Information& info = information_;
    std::vector<uint8_t> block;
    // One-byte values travel as words with 0x5A in the high half, so protocol 0x0102 becomes 5A
    // 02.
    PutBig16(block, Unused << 8 | (info.protocol & 0xFF));
    PutBig16(block, info.level);
    for (const std::string* text : {&info.description, &info.manufacturer}) {
        for (char c : *text)
            PutBig16(block, Unused << 8 | static_cast<uint8_t>(c));
        // A text of 80 characters or more gets no terminator, so a reader has to stop at the limit
        // by itself.
        if (text->size() < static_cast<size_t>(SonySciTextLimit))
            PutBig16(block, Unused << 8);
    }
    for (int value : {info.capabilities, info.width, info.height, info.xPixelSize, info.yPixelSize,
                      info.xBinMax, info.yBinMax})
        PutBig16(block, value);
    // Pads or cuts to 128 bytes. The default values fill 84 bytes, leaving 44 of padding; long
    // texts can push the numeric fields past the end.
    block.resize(SonySciBlockLength, Unused);
    return block;
}

uint8_t SimFx2StartupModel::OnRawSpi(const std::vector<uint8_t>& sent)
{
    // Only a message of exactly one byte counts as a poll, so longer ones go on to the earlier
    // responder even while armed.
    if (appInitArmed_ && sent.size() == 1) {
        const int read = appInitReads_++;
        if (read < appInit_.waits)
            return 0;
        // With waits 2 and last 'I' the polls return 0, 0, 'I'. Giving the last byte disarms the
        // start, so later single bytes are passed on.
        if (appInit_.last.has_value()) {
            appInitArmed_ = false;
            return *appInit_.last;
        }
        // Without a last byte the start stays armed and each further poll reads 0.
        return 0;
    }
    return previousRaw_ ? previousRaw_(sent) : 0;
}

}   // namespace VexaSim
