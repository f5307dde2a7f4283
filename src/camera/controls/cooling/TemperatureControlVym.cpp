/*
 * Talks to a cooler by sending a command and then reading the answer as a separate step, which Ask
 * and AskByte pair with an optional pause. The constructor uses them to learn the sensor count,
 * flags, range and sensor type, and DoUpdate uses them to poll status and readings. The window
 * heater takes another path, an I2C write answered on the parallel bus, and its parameters and
 * power are remembered in fields that the setter and getter work from.
 */
#include "camera/controls/cooling/TemperatureControlVym.h"

#include "camera/controls/ControlResult.h"
#include "camera/controls/OutValue.h"
#include "core/deferred/ICameraIO.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "device/fx2/ICommandSender.h"
#include "device/fx2/IDeviceReader.h"
#include "device/fx2/II2CDevice.h"
#include "device/fx2/IParDevice.h"

namespace VexaCore {

namespace {

constexpr int InfoCommand = 0x34;
constexpr int StatusCommand = 0x35;
constexpr int CountCommand = 0x36;
constexpr int SensorCommand = 0x37;
constexpr int SetCommand = 0x38;
constexpr int WarmUpCommand = 0x39;
constexpr int InfoWaitMs = 500;
constexpr int SensorWaitMs = 100;
constexpr int HeaterPauseMs = 1;
constexpr unsigned char HeaterQuery[] = {'V', 'y', 'm', ';'};
constexpr unsigned char HeaterSet[] = {'V', 'y', 'm', '<'};

int Signed(unsigned char byte)
{
    // Extends the sign of a byte: 0xFF becomes -1, the no-cooler value tested below, while 0x10
    // stays 16.
    return static_cast<signed char>(byte);
}

int Little16(const unsigned char* bytes)
{
    // Low byte first: 2C 01 gives 300.
    return bytes[0] | bytes[1] << 8;
}

}   // namespace

TemperatureControlVym::TemperatureControlVym(ICameraIO* io, ICommandSender* sender,
                                             IDeviceReader* reader, II2CDevice* i2c,
                                             IParDevice* par, bool heater)
    : TemperatureControlBase(io), sender_(sender), reader_(reader), i2c_(i2c), par_(par)
{
    DebugHelper::App()->WriteLine("** TemperatureControlVym **");
    // Recorded before the probe, so the heater is known even when a cooler query fails and the
    // constructor returns early. QueryHeater is then not run, and the heater fields keep their
    // zeros.
    SetWindowHeater(heater);

    unsigned char count[1] = {};
    if (!Ask(CountCommand, -1, count, 1))
        return;
    unsigned char info[3] = {};
    if (!Ask(InfoCommand, InfoWaitMs, info, 3)) {
        // Waits a second time before giving up, about one second in all with the pause inside Ask.
        ThreadSleeper::SleepMS(InfoWaitMs);
        return;
    }
    unsigned char sensor[3] = {};
    if (!AskByte(SensorCommand, 1, SensorWaitMs, sensor, 3))
        return;
    // The reply has the maximum before the minimum, the call the other way round: 10 64 00 gives
    // flags 16 and levels 0 to 100.
    InitialiseCooling(count[0], sensor[0], Signed(info[0]), info[2], info[1]);

    if (heater) {
        // The worker may run by now: the query shares the command port and the parallel bus.
        Action<TemperatureControlVym> query(this, &TemperatureControlVym::QueryHeater);
        ICameraIO::PerformAction(IO(), &query, false);
    }
}

TemperatureControlVym::~TemperatureControlVym()
{
    StopAndJoin();
}

bool TemperatureControlVym::Read(unsigned char* reply, int n)
{
    // All n bytes must arrive; a shorter count is a failure, and reply must not be used then.
    return reader_->GetResponse(reply, n) == static_cast<uint32_t>(n);
}

bool TemperatureControlVym::Ask(int command, int waitMs, unsigned char* reply, int n)
{
    sender_->SendCommand(command);
    // A negative wait means that the reply is read straight after the command.
    if (waitMs >= 0)
        ThreadSleeper::SleepMS(waitMs);
    return Read(reply, n);
}

bool TemperatureControlVym::AskByte(int command, int byte, int waitMs, unsigned char* reply, int n)
{
    sender_->SendCommandByte(command, byte);
    ThreadSleeper::SleepMS(waitMs);
    return Read(reply, n);
}

void TemperatureControlVym::DoUpdate()
{
    // Without a cooler the sensors are not polled either, so their stored readings stay as they
    // are.
    if (CoolerFlags() == -1)
        return;
    unsigned char status[4] = {};
    // A failed status query ends the whole pass, leaving both the cooling state and the sensor
    // readings at their last values.
    if (!Ask(StatusCommand, -1, status, 4))
        return;
    StoreCoolingState(Signed(status[1]), status[0], SetPointFromSensor(Little16(status + 2)));

    const int count = SensorCount();
    // Sensors count from 1 on the wire and from 0 in the store. Each one costs at least
    // SensorWaitMs, so four sensors take 400 ms or more. A silent sensor is logged and keeps its
    // last reading while the rest are still asked.
    for (int i = 1; i <= count; ++i) {
        unsigned char reading[3] = {};
        if (AskByte(SensorCommand, i, SensorWaitMs, reading, 3))
            StoreSensorReading(i - 1, static_cast<float>(Little16(reading + 1)), reading[0]);
        else
            DebugHelper::App()->WriteLine(
                "TemperatureControlStandard::DoSensorInfo - No Response!");
    }
}

int TemperatureControlVym::DoSetCooling(int setPoint)
{
    // NoCooler and Unreachable end here without traffic, the first as Success and the second as
    // BadArgument.
    const CoolingWord word = SetPointWord(setPoint);
    if (word.kind == CoolingWord::NoCooler)
        return ControlResult::Success;
    if (word.kind == CoolingWord::Unreachable)
        return ControlResult::BadArgument;
    if (word.kind == CoolingWord::Send)
        sender_->SendCommandWord(SetCommand, word.word);
    // Without a mode bit nothing was sent, and the acknowledgement is still read.
    unsigned char ack[1] = {};
    if (Read(ack, 1) && ack[0] == 1)
        return ControlResult::Success;
    DebugHelper::App()->WriteLine("TemperatureControlStandard::DoSetCooling - No Response!");
    return ControlResult::NoValidReply;
}

int TemperatureControlVym::DoSetCoolingPower(int)
{
    return ControlResult::NotImplemented;
}

int TemperatureControlVym::DoCoolerWarmUp()
{
    if (CoolerFlags() == -1)
        return ControlResult::Success;
    sender_->SendCommand(WarmUpCommand);
    // No reply is read, so Success does not confirm that the camera has begun to warm up.
    return ControlResult::Success;
}

void TemperatureControlVym::QueryHeater()
{
    if (!i2c_->WriteBytes(CommandPort, sizeof HeaterQuery, HeaterQuery, HeaterTimeoutMs))
        return;
    ThreadSleeper::SleepMS(HeaterPauseMs);
    // The reply is gathered in a local array, and the fields change only once every byte has
    // arrived, so a broken exchange cannot leave them half updated.
    unsigned char reply[HeaterReplyBytes] = {};
    for (unsigned char& byte : reply) {
        unsigned char word[2] = {};
        // A missing word means the camera gave no answer: keep what was known.
        if (!par_->In(word, 1))
            return;
        // Each bus word carries one reply byte, in its first byte; the second is ignored.
        byte = word[0];
        ThreadSleeper::SleepMS(HeaterPauseMs);
    }
    for (int i = 0; i < 3; ++i)
        heaterParameters_[i] = Signed(reply[2 + i]);
    heaterPower_ = reply[8];
}

int TemperatureControlVym::DoSetWindowHeaterPower(int power)
{
    // Unsigned, so that a negative power is refused too instead of going out as 255.
    if (static_cast<unsigned>(power) > MaxHeaterPower)
        return ControlResult::BadArgument;
    // Compared with the remembered power, which comes from QueryHeater or the last accepted
    // request, not with a fresh query.
    if (power == heaterPower_)
        return ControlResult::Success;
    heaterPower_ = power;
    unsigned char frame[9] = {HeaterSet[0], HeaterSet[1], HeaterSet[2], HeaterSet[3]};
    // The set frame carries the three parameters along with the power, so the values learned by
    // QueryHeater are sent back unchanged. The cast restores the original byte: -2 goes out as FE.
    for (int i = 0; i < 3; ++i)
        frame[4 + i] = static_cast<unsigned char>(heaterParameters_[i]);
    frame[7] = 0;
    frame[8] = static_cast<unsigned char>(power);
    i2c_->WriteBytes(CommandPort, sizeof frame, frame, HeaterTimeoutMs);
    ThreadSleeper::SleepMS(HeaterPauseMs);
    return ControlResult::Success;
}

int TemperatureControlVym::DoGetWindowHeaterPower(int* power)
{
    // Answered from memory, without traffic to the camera.
    SetOut(power, heaterPower_);
    return ControlResult::Success;
}

}   // namespace VexaCore
