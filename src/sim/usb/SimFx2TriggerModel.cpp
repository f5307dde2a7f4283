/*
 * Plays the camera's external trigger as a small state machine: Idle, Arming, Armed, Releasing.
 * OnCommand only sets the phase; the answers are produced later, by OnReadRequest for parallel-bus
 * reads or by OnRawSpi for SonySci polls. Both paths draw from one status script through
 * NextStatus, and a 'T' on either one returns the model to Idle and starts the image stream.
 */
#include "sim/usb/SimFx2TriggerModel.h"

#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2Controller.h"
#include "sim/usb/SimFx2ImageStream.h"

namespace VexaSim {

SimFx2TriggerModel::SimFx2TriggerModel(SimFx2Board& board, SimFx2Controller& controller,
                                       SimFx2ViolationSink violation, SimFx2ImageStream& image)
    : board_(board), controller_(controller), violation_(std::move(violation)), image_(image)
{
    // Set here because the reply's length depends on the family; it is what an armed read gets
    // when no status was scripted.
    lastStatus_ = Reply('W');
    const auto take = [this](const SimFx2CameraCommand& command) { return OnCommand(command); };
    controller.Serve(controller.Family() == SimFx2Family::Zelk ? SimFx2Transport::Parallel
                                                               : SimFx2Transport::I2C,
                     Command, take);
    if (controller.Family() == SimFx2Family::SonySci)
        board_.WithCmdSlave([this](SimSpiCmdSlave& slave) {
            slave.SetRawResponder(
                [this](const std::vector<uint8_t>& sent) { return OnRawSpi(sent); });
        });
}

SimFx2TriggerModel::~SimFx2TriggerModel()
{
    // The responder captures this object, so it is removed before the object goes away.
    if (controller_.Family() == SimFx2Family::SonySci)
        board_.WithCmdSlave([](SimSpiCmdSlave& slave) { slave.SetRawResponder(nullptr); });
}

SimFx2TriggerModel::Answer SimFx2TriggerModel::Reply(char code) const
{
    if (controller_.Family() == SimFx2Family::Zelk)
        return std::vector<uint8_t>{static_cast<uint8_t>(code), 0};
    return std::vector<uint8_t>{static_cast<uint8_t>(code)};
}

// Compares the whole reply, so for Zelk 'T' matches only as {'T', 0}. Silence matches no code.
bool SimFx2TriggerModel::Is(const Answer& answer, char code) const
{
    return answer.has_value() && *answer == *Reply(code);
}

void SimFx2TriggerModel::ScriptArming(std::vector<Answer> answers)
{
    board_.Locked([&] { arming_.assign(answers.begin(), answers.end()); });
}

void SimFx2TriggerModel::ScriptStatus(std::vector<Answer> answers)
{
    board_.Locked([&] {
        status_.assign(answers.begin(), answers.end());
        // The last entry repeats once the script is used up: W, W, T goes on as T. An empty script
        // leaves the previous repeated answer in place.
        if (!answers.empty())
            lastStatus_ = answers.back();
    });
}

SimFx2TriggerModel::Phase SimFx2TriggerModel::State() const
{
    return board_.Locked([this] { return phase_; });
}

int SimFx2TriggerModel::Polls() const
{
    return board_.Locked([this] { return polls_; });
}

int SimFx2TriggerModel::Aborts() const
{
    return board_.Locked([this] { return aborts_; });
}

std::vector<uint8_t> SimFx2TriggerModel::OnCommand(const SimFx2CameraCommand& command)
{
    if (command.arguments.empty()) {
        violation_(std::string(SimFx2Controller::Name(controller_.Family())) +
                   " camera: trigger command 0x3D without its argument");
        return {};
    }
    // Any nonzero argument arms. The phase is replaced whatever it was, so a release also works in
    // the middle of arming.
    phase_ = command.arguments[0] != 0 ? Phase::Arming : Phase::Releasing;
    return {};   // the answers come with the reads
}

SimFx2TriggerModel::Answer SimFx2TriggerModel::NextStatus()
{
    ++polls_;
    if (status_.empty())
        return lastStatus_;
    Answer answer = status_.front();
    status_.pop_front();
    return answer;
}

void SimFx2TriggerModel::Queue(const Answer& answer)
{
    if (answer.has_value())
        controller_.QueueReply(*answer);
}

bool SimFx2TriggerModel::OnReadRequest(uint32_t)
{
    if (phase_ == Phase::Idle)
        return false;
    // Must come before the switch, so that a read belonging to another reply neither uses up a
    // script entry nor changes the phase.
    if (board_.WithGpif([](SimFx2Gpif& gpif) { return gpif.BytesQueued(); }) > 0)
        return true;   // another command's reply answers this read
    Answer answer;
    switch (phase_) {
        case Phase::Arming:
            if (arming_.empty()) {
                answer = Reply('I');
            } else {
                answer = arming_.front();
                arming_.pop_front();
            }
            // Any other answer, silence included, leaves the phase at Arming, and the next read
            // takes the next entry.
            if (Is(answer, 'I'))
                phase_ = Phase::Armed;
            break;
        case Phase::Armed:
            answer = NextStatus();
            break;
        case Phase::Releasing:
            answer = Reply('O');
            // The release is answered once; later reads find Idle and are not handled here.
            phase_ = Phase::Idle;
            break;
        case Phase::Idle:
            break;
    }
    // The answer is queued before the image stream starts, so the trigger reply goes ahead of
    // whatever Start sets off.
    Queue(answer);
    // The phase is tested again because only an armed camera can trigger: a 'T' in the arming
    // script is sent but starts nothing.
    if (phase_ == Phase::Armed && Is(answer, 'T')) {
        phase_ = Phase::Idle;
        image_.Start();
    }
    return true;
}

uint8_t SimFx2TriggerModel::OnRawSpi(const std::vector<uint8_t>& sent)
{
    // The message's command is its second byte; the camera answers as that byte comes in.
    if (sent.size() != 2 || sent[0] != 0)
        return 0;
    // The abort is only counted; the phase and the scripts stay as they are.
    if (sent[1] == AbortMessage) {
        ++aborts_;
        return 0;
    }
    if (sent[1] != PollMessage || phase_ != Phase::Armed)
        return 0;
    const Answer answer = NextStatus();
    if (Is(answer, 'T')) {
        phase_ = Phase::Idle;
        image_.Start();
    }
    // One byte is clocked back per byte sent, so only the answer's first byte is used; silence and
    // an empty answer both read as 0.
    return answer.has_value() && !answer->empty() ? answer->front() : 0;
}

}   // namespace VexaSim
