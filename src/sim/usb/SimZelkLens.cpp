/*
 * Plays a lens that is reached through one camera command. Take checks and unpacks the sixteen
 * data bytes, Answer changes the lens state and fills in the eight answer bytes, and Take then
 * records the exchange and packs the reply. The setters and scripts change the same state from
 * outside under the board's lock. Take and Answer don't lock by themselves, so their caller has to
 * hold that lock.
 */
#include "sim/usb/SimZelkLens.h"

#include <algorithm>

#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2CommandWords.h"
#include "sim/usb/SimFx2Controller.h"

namespace VexaSim {

namespace {

// Lens requests (L0) and their fixed bytes.
constexpr uint8_t ReadyProbe = 0x00;
constexpr uint8_t ReadyProbeMark = 0x0A;   // L2 of the probe
constexpr uint8_t FirstEndStop = 0x05;
constexpr uint8_t OtherEndStop = 0x06;
constexpr uint8_t ApertureStep = 0x07;
constexpr uint8_t ApertureStepMark = 0x13;   // L1 of an aperture step
constexpr uint8_t ApertureOpen = 0x13;
constexpr uint8_t ApertureOpenMark = 0x80;   // L1 of the full opening
constexpr uint8_t FocusStep = 0x44;
constexpr uint8_t Status = 0x90;
constexpr uint8_t ApertureLimits = 0xB0;
constexpr uint8_t FocusPosition = 0xC0;
// Answers.
constexpr uint8_t Ready = 0xAA;
constexpr uint8_t DriveDone = 0x10;
constexpr uint8_t Measuring = 0x88;

}   // namespace

SimZelkLens::SimZelkLens(SimFx2Board& board, SimFx2Controller& controller,
                         SimFx2ViolationSink violation)
    : board_(board), violation_(std::move(violation))
{
    // The handler keeps a raw pointer to this lens, so the object must stay at one address; the
    // deleted copy operations also rule out moves.
    controller.Serve(SimFx2Transport::Parallel, Command,
                     [this](const SimFx2CameraCommand& c) { return Take(c); });
}

// --- The lens ---

void SimZelkLens::SetPosition(uint16_t position)
{
    board_.Locked([&] { position_ = position; });
}

uint16_t SimZelkLens::Position() const
{
    return board_.Locked([this] { return position_; });
}

void SimZelkLens::SetEndStops(uint16_t first, uint16_t other)
{
    board_.Locked([&] {
        firstStop_ = first;
        otherStop_ = other;
    });
}

void SimZelkLens::SetApertureLimits(int limitOne, int limitTwo)
{
    board_.Locked([&] {
        limitOne_ = limitOne;
        limitTwo_ = limitTwo;
    });
}

int SimZelkLens::Aperture() const
{
    return board_.Locked([this] { return aperture_; });
}

// --- Scripts ---

void SimZelkLens::AnswerBusy(int k)
{
    board_.Locked([&] { busy_ = k; });
}

void SimZelkLens::ReadyFromProbe(int k)
{
    board_.Locked([&] { readyFrom_ = k; });
}

void SimZelkLens::FailDriveStatus(int k)
{
    board_.Locked([&] { statusFaults_ = k; });
}

void SimZelkLens::FailReply(int n)
{
    board_.Locked([&] { failReplyIn_ = n; });
}

std::vector<SimZelkLens::Exchange> SimZelkLens::Exchanges() const
{
    return board_.Locked([this] { return exchanges_; });
}

int SimZelkLens::Probes() const
{
    return board_.Locked([this] { return probes_; });
}

void SimZelkLens::ClearExchanges()
{
    // Clears the record only: the probe count and the scripts carry on.
    board_.Locked([this] { exchanges_.clear(); });
}

// --- Exchanges ---

std::vector<uint8_t> SimZelkLens::Take(const SimFx2CameraCommand& command)
{
    const std::vector<uint8_t>& data = command.arguments;
    bool framed = data.size() == DataBytes;
    // Looks at places 1, 3, up to 15. Data of a wrong length skips the loop and is refused, so the
    // unpacking below can index up to 14.
    for (size_t i = 1; framed && i < data.size(); i += 2)
        framed = data[i] == 0;
    if (!framed) {
        violation_("Zelk lens: command 0x85 wants sixteen data bytes with every odd one 0, not: " +
                   SimFx2CommandWords::Hex(data));
        return {};
    }
    Exchange exchange;
    for (size_t i = 0; i < exchange.request.size(); ++i)
        exchange.request[i] = data[2 * i];
    // A refused request is neither recorded nor counted towards the reply chosen by FailReply.
    if (!Answer(exchange.request, exchange.answer))
        return {};
    // With FailReply(3) the count goes 2, 1, 0 and the third exchange fails; at 0 the first test
    // stops the countdown, so later replies come again. Answer has already run, so a drive or step
    // takes effect even when its reply is lost.
    if (failReplyIn_ > 0 && --failReplyIn_ == 0)
        exchange.failed = true;
    // Recorded before the failure return, so a lost exchange still shows the answer it would have
    // had.
    exchanges_.push_back(exchange);
    if (exchange.failed)
        return {};
    std::vector<uint8_t> reply(DataBytes, OddFiller);
    for (size_t i = 0; i < exchange.answer.size(); ++i)
        reply[2 * i] = exchange.answer[i];
    return reply;
}

bool SimZelkLens::Answer(const Bytes& request, Bytes& answer)
{
    // Cleared first, so answer bytes that a case doesn't set go out as 0.
    answer = Bytes{};
    answer[0] = request[0];
    switch (request[0]) {
        case ReadyProbe:
            // A wrong mark byte breaks out of the switch to the violation at the end, as an
            // unknown L0 does.
            if (request[2] != ReadyProbeMark)
                break;
            ++probes_;
            // With readyFrom_ at 3, probes 1 and 2 answer 0 and the third is ready. The count runs
            // from the lens's creation; a new script doesn't restart it.
            answer[3] = readyFrom_ > 0 && probes_ >= readyFrom_ ? Ready : 0;
            return true;
        case FirstEndStop:
        case OtherEndStop:
            position_ = request[0] == FirstEndStop ? firstStop_ : otherStop_;
            drove_ = true;
            return true;
        case Status:
            // Only status requests after a drive use up faults: with two set, the first two answer
            // 0 and the third reports the drive done. drove_ stays set from the first drive on.
            if (drove_ && statusFaults_ > 0)
                --statusFaults_;
            else if (drove_)
                answer[2] = DriveDone;
            return true;
        case FocusPosition:
            answer[1] = static_cast<uint8_t>(position_ >> 8);
            answer[2] = static_cast<uint8_t>(position_ & 0xFF);
            return true;
        case FocusStep:
            // The cast wraps the sum, so a step of 0xFFFF moves back by one: 0x2000 becomes
            // 0x1FFF. The end stops don't bound a step.
            position_ = static_cast<uint16_t>(position_ + (request[1] << 8 | request[2]));
            return true;
        case ApertureLimits:
            // The limits are filled in even while busy, so A1 alone tells a reader that they
            // aren't final.
            if (busy_ > 0) {
                --busy_;
                answer[1] = Measuring;
            }
            answer[2] = static_cast<uint8_t>(limitTwo_);
            answer[3] = static_cast<uint8_t>(limitOne_);
            return true;
        case ApertureOpen:
            if (request[1] != ApertureOpenMark)
                break;
            aperture_ = limitTwo_;
            return true;
        case ApertureStep: {
            if (request[1] != ApertureStepMark)
                break;
            // L2 is read as signed: from 0x10, a step of 0x08 gives 0x18 and 0xFF gives 0x0F.
            const int moved = aperture_ + static_cast<int8_t>(request[2]);
            // Limit one may be the larger number, as with the defaults 0x58 and 0x10, hence min
            // and max. The limits themselves are allowed, and a refused step leaves the aperture
            // where it was.
            if (moved < std::min(limitOne_, limitTwo_) || moved > std::max(limitOne_, limitTwo_)) {
                violation_("Zelk lens: an aperture step to " + std::to_string(moved) +
                           ", beyond the limits");
                return false;
            }
            aperture_ = moved;
            return true;
        }
        default:
            break;
    }
    violation_("Zelk lens: an unknown request: " +
               SimFx2CommandWords::Hex(std::vector<uint8_t>(request.begin(), request.end())));
    return false;
}

}   // namespace VexaSim
