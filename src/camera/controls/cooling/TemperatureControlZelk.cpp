/*
 * Runs a cooler through commands that send and read their reply in one call. Most replies land in
 * the shared buffer reply_, so values have to be taken out of it before the next command
 * overwrites them. The constructor probes the count, flags, range and sensor type; DoUpdate
 * refreshes the state and readings, but stands aside while the filter wheel moves. DoSetCooling
 * has SetPointWord turn the set point into a word, then requires an acknowledgement from the
 * camera.
 */
#include "camera/controls/cooling/TemperatureControlZelk.h"

#include "camera/controls/ControlResult.h"
#include "camera/controls/filterwheel/IFilterWheel.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "device/fx2/ICommandDevice.h"

namespace VexaCore {

namespace {

constexpr int InfoCommand = 0x34;
constexpr int StatusCommand = 0x35;
constexpr int CountCommand = 0x36;
constexpr int SensorCommand = 0x37;
constexpr int SetCommand = 0x38;
constexpr int WarmUpCommand = 0x39;
constexpr int NoPause = -1;
constexpr int InfoWaitMs = 500;
constexpr int SensorWaitMs = 100;
constexpr int StatusPauseMs = 100;

int Signed(unsigned char byte)
{
    return static_cast<signed char>(byte);
}

}   // namespace

TemperatureControlZelk::TemperatureControlZelk(ICameraIO* io, ICommandDevice* commands,
                                               IFilterWheel* wheel)
    : TemperatureControlBase(io), commands_(commands), wheel_(wheel)
{
    DebugHelper::App()->WriteLine("** TemperatureControlZelk **");
    const int count = commands_->SendCommandRead(CountCommand, reply_, 2, NoPause) ? reply_[0] : 0;
    if (!commands_->SendCommandRead(InfoCommand, reply_, 6, InfoWaitMs)) {
        // Flags of -1 mark the camera as having no cooler: DoUpdate then reports FailedStatus, and
        // DoCoolerWarmUp sends nothing.
        InitialiseCooling(0, 0, -1, 0, 0);
        ThreadSleeper::SleepMS(InfoWaitMs);
        return;
    }
    // Copied out now because the sensor query below reuses reply_. The values sit at even offsets:
    // 10 00 64 00 00 00 gives flags 16, maximum 100 and minimum 0.
    const int flags = Signed(reply_[0]);
    const int maxLevel = reply_[2];
    const int minLevel = reply_[4];
    // A silent sensor only makes the type 0; the cooler is still initialised with the flags and
    // range already read.
    const int type =
        commands_->SendCommandWordRead(SensorCommand, 1, reply_, 6, SensorWaitMs) ? reply_[0] : 0;
    InitialiseCooling(count, type, flags, minLevel, maxLevel);
}

TemperatureControlZelk::~TemperatureControlZelk()
{
    StopAndJoin();
}

void TemperatureControlZelk::DoUpdate()
{
    // The wheel is optional. While it moves, the whole pass is skipped, with no command sent and
    // the stored state, readings and status left as they were.
    if (wheel_ != nullptr && wheel_->IsMoving())
        return;
    const IVexaDebug* log = DebugHelper::App();
    if (CoolerFlags() == -1) {
        log->WriteLine("\tCoolerFlags = -1");
        SetCoolingStatus(FailedStatus);
        return;
    }
    if (!commands_->SendCommandRead(StatusCommand, reply_, 6, NoPause)) {
        log->WriteLine("\tFailed 1");
        SetCoolingStatus(FailedStatus);
        return;
    }
    // The level is in byte 0, the flags in byte 2 and the set point in bytes 4 and 5, low byte
    // first: 2C 01 is 300 before conversion.
    StoreCoolingState(Signed(reply_[2]), reply_[0], SetPointFromSensor(reply_[4] | reply_[5] << 8));
    ThreadSleeper::SleepMS(StatusPauseMs);

    const int count = SensorCount();
    for (int i = 1; i <= count; ++i) {
        // A failed sensor keeps its last reading and does not stop the loop; unlike a failed
        // status query, it leaves the cooling status alone.
        if (!commands_->SendCommandWordRead(SensorCommand, i, reply_, 6, SensorWaitMs)) {
            log->WriteLine("\tFailed 2");
            continue;
        }
        log->WriteLine("\t%02X %02X %02X %02X %02X %02X", reply_[0], reply_[1], reply_[2],
                       reply_[3], reply_[4], reply_[5]);
        // The raw reading is in bytes 2 and 3, low byte first, and goes to a store that counts
        // from 0.
        StoreSensorReading(i - 1, static_cast<float>(reply_[2] | reply_[3] << 8));
    }
}

int TemperatureControlZelk::DoSetCooling(int setPoint)
{
    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("*** DoSetCooling %d", setPoint);
    const CoolingWord word = SetPointWord(setPoint);
    // Of the four kinds only Send goes on to the code below; the others return without traffic.
    // NoMode counts as Success here, with no acknowledgement awaited.
    switch (word.kind) {
        case CoolingWord::NoCooler:
            log->WriteLine("\t CoolerFlags = -1");
            return ControlResult::Success;
        case CoolingWord::NoMode:
            return ControlResult::Success;
        case CoolingWord::Unreachable:
            log->WriteLine("\t CoolerFlags 16");
            return ControlResult::BadArgument;
        case CoolingWord::Send:
            break;
    }
    // The flag only selects the log text; what is sent is word.word in either case.
    if (word.flag == 0x04)
        log->WriteLine("\t CoolerFlags 4 %d", word.word);
    else
        log->WriteLine("\t CoolerFlags %d", word.flag);

    unsigned char ack[2] = {};
    // The reply goes to a local buffer, so reply_ is not disturbed. Two bytes are read but only
    // the first is compared; a failed read and any value other than 1 both end as NoValidReply.
    if (commands_->SendCommandWordRead(SetCommand, word.word, ack, 2, NoPause) && ack[0] == 1) {
        log->WriteLine("\t CoolerFlags OK");
        return ControlResult::Success;
    }
    log->WriteLine("TemperatureControlZelk::DoSetCooling - No Response!");
    return ControlResult::NoValidReply;
}

int TemperatureControlZelk::DoSetCoolingPower(int)
{
    return ControlResult::NotImplemented;
}

int TemperatureControlZelk::DoCoolerWarmUp()
{
    if (CoolerFlags() == -1)
        return ControlResult::Success;
    commands_->SendCommand(WarmUpCommand);
    // Nothing is read back, so Success means only that the command was issued.
    return ControlResult::Success;
}

}   // namespace VexaCore
