/*
 * Carries out decoded bridge commands by handing each to the ports, the I2C master, the SPI master
 * or the parallel bus, and passes bulk data straight to the parallel bus. One recursive lock
 * covers every entry point, so a hook that runs inside a command can call the board again on the
 * same thread. Pin changes travel from the ports back through the board to the CMD slave and then
 * to an outside observer. One-shot faults are checked before the part they replace is called.
 */
#include "sim/usb/SimFx2Board.h"

#include "sim/usb/SimFx2Bridge.h"

namespace VexaSim {

namespace {
enum : uint8_t {
    SetLevelsCommand = 1,
    SetOutputEnablesCommand = 2,
    ReadPortsCommand = 3,
    I2CTransferCommand = 4,
    I2CSpeedCommand = 5,
    SpiChunkCommand = 6,
    ParallelModeCommand = 8,
    ParallelReadCommand = 9,
    ParallelCommitCommand = 10,
    TimeoutCommand = 12,
};
} // namespace

// The parts are given the member violation_, since the parameter has been moved from by then;
// violation_ must therefore stay declared ahead of them.
SimFx2Board::SimFx2Board(SimFx2ViolationSink violation)
    : violation_(std::move(violation)),
      ports_(violation_),
      i2c_(violation_),
      spi_(violation_),
      gpif_(violation_),
      cmdSlave_(std::make_shared<SimSpiCmdSlave>())
{
    spi_.Attach(CmdChipSelect, cmdSlave_);
    ports_.SetLatchObserver([this](const SimFx2Ports::PinChange& change) {
        // The exclusive-or keeps only bits that changed: 0x04 to 0x05 on port 0 reports pin 0
        // high, while 0x05 to 0x45 leaves the slave alone.
        if (change.port == 0 && ((change.before ^ change.after) & 1) != 0)
            cmdSlave_->Pin0((change.after & 1) != 0);
        if (pinObserver_)
            pinObserver_(change);
    });
}

void SimFx2Board::SetPinObserver(std::function<void(const SimFx2Ports::PinChange&)> observer)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    pinObserver_ = std::move(observer);
}

void SimFx2Board::FailNextPortRead()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    failPortRead_ = true;
}

void SimFx2Board::StallNextReply()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    stallNextReply_ = true;
}

int SimFx2Board::CommandIndex()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // Execute counts a command before running it, so the first one reads 0 here; straight after a
    // restart the result is -1.
    return executed_ - 1;
}

void SimFx2Board::RestartCommandCount()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    executed_ = 0;
}

SimFx2Answer SimFx2Board::Execute(const SimBridgeCommand& command, bool highSpeed)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    ++executed_;
    // A command that wants no reply is carried out as usual and leaves the fault armed for a later
    // one. The stalled command has already been counted.
    if (stallNextReply_ && (command.inLength > 0 || command.replyFlag == 0xFF)) {
        stallNextReply_ = false;
        return SimFx2Answer::Stall();
    }
    switch (command.command) {
        case SetLevelsCommand:
            return ports_.SetLevels(command);
        case SetOutputEnablesCommand:
            return ports_.SetOutputEnables(command);
        case ReadPortsCommand:
            // Reached only if the general stall above did not take the command; otherwise this
            // fault stays armed for the next port read.
            if (failPortRead_) {
                failPortRead_ = false;
                return SimFx2Answer::Stall();
            }
            return ports_.Read(command);
        case I2CTransferCommand:
            return i2c_.Transfer(command);
        case I2CSpeedCommand:
            i2c_.SetSpeed(command.subCode);
            // An empty answer that is not a stall: the bridge fills it with zeros if the host
            // asked for bytes.
            return {};
        case SpiChunkCommand:
            return spi_.Chunk(command, highSpeed);
        case ParallelModeCommand:
            return gpif_.LoadMode(command);
        case ParallelReadCommand:
            return gpif_.RequestRead(command);
        case ParallelCommitCommand:
            return gpif_.Commit(command);
        case TimeoutCommand:
            if (command.subCode == 1)
                i2c_.SetTimeout(command.value);
            else if (command.subCode == 0)
                gpif_.SetTimeout(command.value);
            else
                violation_("time-out command with sub-code " + std::to_string(command.subCode));
            return {};
        default:
            violation_("unknown bridge command: " + DescribeCommand(command));
            // The host notices this stall only if the command wanted a reply; the violation is
            // reported either way.
            return SimFx2Answer::Stall();
    }
}

SimBulkResult SimFx2Board::WriteData(SimBulkRequest& request)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return gpif_.Write(request);
}

SimBulkResult SimFx2Board::ReadData(SimBulkRequest& request)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    return gpif_.Read(request);
}

std::vector<std::string> SimFx2Board::Leftovers()
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    std::vector<std::string> left;
    if (gpif_.Undelivered() > 0)
        left.push_back(std::to_string(gpif_.Undelivered()) +
                       " parallel-bus bytes asked for and not read");
    if (gpif_.Uncommitted() > 0)
        left.push_back(std::to_string(gpif_.Uncommitted()) +
                       " parallel-bus bytes written and not committed");
    if (spi_.InTransaction())
        left.push_back("an SPI transaction left open");
    return left;
}

} // namespace VexaSim
