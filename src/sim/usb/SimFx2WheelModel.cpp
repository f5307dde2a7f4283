/*
 * Simulates a filter wheel whose motion is measured in status reads, not in time. A valid move
 * sets the target and a countdown, each status read lowers the countdown, and the first read after
 * it reaches zero reports arrival. The command handlers and the public members work on one shared
 * State, and the members here that touch its fields do so under the board's lock.
 */
#include "sim/usb/SimFx2WheelModel.h"

#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2ModelPort.h"

namespace VexaSim {

struct SimFx2WheelModel::State
{
    State(SimFx2Controller& controller, SimFx2Board& board, SimFx2ViolationSink violation)
        : port(controller, board, std::move(violation))
    {}

    SimFx2ModelPort::Reply Read();
    SimFx2ModelPort::Reply Move(const SimFx2CameraCommand& command);

    SimFx2ModelPort port;
    Status status;
    int movingReads = 3;
    // Status reads that will still report motion before the wheel arrives.
    int readsLeft = 0;
    int reads = 0;
    // Requested positions in order, including those that were refused.
    std::vector<int> moves;
};

SimFx2ModelPort::Reply SimFx2WheelModel::State::Read()
{
    ++reads;
    // With movingReads 3, three reads after a move report moving with the old position, and the
    // fourth reports the target as current.
    if (readsLeft > 0) {
        --readsLeft;
        status.moving = true;
    } else {
        status.moving = false;
        status.current = status.target;
    }
    return port.Words({status.positions, status.moving ? 1 : 0, status.current, status.target});
}

SimFx2ModelPort::Reply SimFx2WheelModel::State::Move(const SimFx2CameraCommand& command)
{
    const int position = port.WordArgument(command);
    moves.push_back(position);
    // Positions count from 1. A refused move answers zero and leaves the target and any motion
    // under way unchanged.
    if (position < 1 || position > status.positions)
        return {0x00, 0x00};
    status.target = position;
    // A move during motion starts the full count again.
    readsLeft = movingReads;
    // Both replies are the word 1; the command channel sends it high byte first, the other path
    // low byte first.
    if (port.UsesCmdChannel())
        return {0x00, 0x01};
    return {0x01, 0x00};
}

SimFx2WheelModel::SimFx2WheelModel(SimFx2Controller& controller, SimFx2Board& board,
                                   SimFx2ViolationSink violation)
    : state_(std::make_shared<State>(controller, board, std::move(violation)))
{
    SimFx2ModelPort& port = state_->port;
    const SimFx2Family family = port.Family();
    if (family != SimFx2Family::Zelk && !port.UsesCmdChannel())
        return;
    // The handlers hold their own reference, so the state stays valid for them even after the
    // model is destroyed.
    std::shared_ptr<State> s = state_;
    port.Serve(StatusCommand, 0, [s](const SimFx2CameraCommand& c) {
        // The check's result is not used here, so the status is answered either way; a move that
        // fails its check gets an empty reply and is not recorded.
        if (!s->port.UsesCmdChannel())
            s->port.Expect(c, 0);
        return s->Read();
    });
    port.Serve(MoveCommand, 2, [s](const SimFx2CameraCommand& c) {
        if (!s->port.UsesCmdChannel() && !s->port.Expect(c, 2))
            return SimFx2ModelPort::Reply{};
        return s->Move(c);
    });
}

SimFx2WheelModel::~SimFx2WheelModel() = default;

void SimFx2WheelModel::SetStatus(const Status& status)
{
    state_->port.Board().Locked([&] {
        state_->status = status;
        // Without motion the count is 0, so the next read sets current to target; give both the
        // same value to keep the position.
        state_->readsLeft = status.moving ? state_->movingReads : 0;
    });
}

SimFx2WheelModel::Status SimFx2WheelModel::Current() const
{
    return state_->port.Board().Locked([&] { return state_->status; });
}

void SimFx2WheelModel::SetMovingReads(int reads)
{
    // Takes effect at the next accepted move or SetStatus; a countdown already running keeps its
    // length.
    state_->port.Board().Locked([&] { state_->movingReads = reads; });
}

std::vector<int> SimFx2WheelModel::Moves() const
{
    return state_->port.Board().Locked([&] { return state_->moves; });
}

int SimFx2WheelModel::StatusReads() const
{
    return state_->port.Board().Locked([&] { return state_->reads; });
}

void SimFx2WheelModel::Silence(int command, int times)
{
    state_->port.Silence(command, times);
}

void SimFx2WheelModel::Shorten(int command, int times)
{
    state_->port.Shorten(command, times);
}

void SimFx2WheelModel::FailNextExchange()
{
    state_->port.FailNextExchange();
}

}   // namespace VexaSim
