#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "sim/usb/SimFx2Answer.h"

namespace VexaSim {

class SimFx2Board;
class SimFx2Controller;
class SimFx2ImageStream;
struct SimFx2CameraCommand;

// The camera's external trigger, a command model of SimFx2Controller. Camera command 0x3D
// (I2C for Vym, Brivo, SciCam and SonySci, the parallel bus for Zelk) with argument 1 arms
// the trigger, with argument 0 releases it; neither is answered at once. The camera answers
// the parallel-bus read requests that follow, one answer per request, in the family's reply
// form (SimFx2Controller::QueueReply):
// - after the arming command, the arming script; when it runs out, 'I' (armed). An 'I' answer
//   (for Zelk the word 'I', 0) arms the camera;
// - while armed, reads without a command take the status script ('W' x k then 'T', say); when
//   it runs out, its last answer ('W' unless the test says otherwise). A 'T' answer is the
//   trigger: the camera starts the armed image stream and the wait is over;
// - after the release command, 'O' once.
// An answer may be silence: nothing is queued and the read fails at once, as the bridge's
// empty queue does. A read that finds other replies already queued (another part's command)
// is left to them and takes no answer.
//
// For SonySci the "CMD" slave also answers two 2-byte messages outside "CMD" framing: 00 0B,
// the abort (counted), and 00 0C, the status poll, whose answer (the status script's, 0 for
// silence) comes back in the second byte clocked.
//
// Made by the controller, which it must not outlive; its state is guarded by the board's lock
// (every member takes it).
class SimFx2TriggerModel
{
public:
    static constexpr int Command = 0x3D;
    static constexpr uint8_t AbortMessage = 0x0B;
    static constexpr uint8_t PollMessage = 0x0C;

    using Answer = std::optional<std::vector<uint8_t>>;
    enum class Phase
    {
        Idle,
        Arming,
        Armed,
        Releasing,
    };

    SimFx2TriggerModel(SimFx2Board& board, SimFx2Controller& controller,
                       SimFx2ViolationSink violation, SimFx2ImageStream& image);
    ~SimFx2TriggerModel();
    SimFx2TriggerModel(const SimFx2TriggerModel&) = delete;
    SimFx2TriggerModel& operator=(const SimFx2TriggerModel&) = delete;

    // The answer code in the family's reply length ({code}, for Zelk {code, 0}).
    Answer Reply(char code) const;
    static Answer Silence() { return std::nullopt; }

    // Replaces the scripts (answers not yet given are dropped).
    void ScriptArming(std::vector<Answer> answers);
    void ScriptStatus(std::vector<Answer> answers);

    Phase State() const;
    // Status answers given (parallel-bus reads or SPI polls) and SonySci abort messages.
    int Polls() const;
    int Aborts() const;

    // For the controller (board's lock held): true when the model answered the read.
    bool OnReadRequest(uint32_t bytes);

private:
    std::vector<uint8_t> OnCommand(const SimFx2CameraCommand& command);
    Answer NextStatus();
    void Queue(const Answer& answer);
    uint8_t OnRawSpi(const std::vector<uint8_t>& sent);
    bool Is(const Answer& answer, char code) const;

    SimFx2Board& board_;
    SimFx2Controller& controller_;
    SimFx2ViolationSink violation_;
    SimFx2ImageStream& image_;
    Phase phase_ = Phase::Idle;
    std::deque<Answer> arming_;
    std::deque<Answer> status_;
    Answer lastStatus_;
    int polls_ = 0;
    int aborts_ = 0;
};

}   // namespace VexaSim
