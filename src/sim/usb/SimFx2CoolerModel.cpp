/*
 * Answers the cooler and heater commands from one State, which the tests can preset and inspect.
 * The constructor registers a handler per command on the port; a handler checks the arguments
 * where its family calls for it, then calls a State method that lays the reply out, as packed
 * bytes for Vym and mostly as words for the others. The handlers take no lock, because responders
 * run with the board's lock held, while the public setters and getters take it themselves. For
 * Brivo nothing is registered.
 */
#include "sim/usb/SimFx2CoolerModel.h"

#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2ModelPort.h"

namespace VexaSim {

namespace {
// A high byte of FF marks a set word as a power level: 0xFF80 sets level 128, whereas 0x00BA sets
// the set point to 186.
constexpr int PowerWord = 0xFF00;
constexpr uint8_t HeaterFiller[] = {0x11, 0x22, 0x55, 0x66, 0x77};   // bytes 0, 1, 5, 6, 7
}   // namespace

// Shared between the model and its handlers, each of which holds a reference, so a handler still
// registered never sees a destroyed State.
struct SimFx2CoolerModel::State
{
    State(SimFx2Controller& controller, SimFx2Board& board, SimFx2ViolationSink violation)
        : port(controller, board, std::move(violation))
    {}

    SimFx2ModelPort::Reply Count() const;
    SimFx2ModelPort::Reply Info() const;
    SimFx2ModelPort::Reply Status() const;
    SimFx2ModelPort::Reply Reading(const SimFx2CameraCommand& command) const;
    SimFx2ModelPort::Reply Set(const SimFx2CameraCommand& command);
    SimFx2ModelPort::Reply HeaterQuery() const;
    void HeaterSet(const SimFx2CameraCommand& command);

    SimFx2ModelPort port;
    int flags = 0x10;
    int minimum = 0;
    int maximum = 255;
    int level = 0;
    int setPoint = 186;
    std::vector<Sensor> sensors{Sensor{}};
    // The words of the set commands in order of arrival, levels and set points alike.
    std::vector<int> setWords;
    Heater heater;
    // Replaces the usual answer of 1 while ackTimes is above zero.
    int ack = 1;
    int ackTimes = 0;
};

SimFx2ModelPort::Reply SimFx2CoolerModel::State::Count() const
{
    const int count = static_cast<int>(sensors.size());
    if (port.Family() == SimFx2Family::Vym)
        return {static_cast<uint8_t>(count)};
    return port.Words({count});
}

// The maximum goes out before the minimum, the reverse of the parameter order of SetLimits.
SimFx2ModelPort::Reply SimFx2CoolerModel::State::Info() const
{
    if (port.Family() == SimFx2Family::Vym)
        return {static_cast<uint8_t>(flags), static_cast<uint8_t>(maximum),
                static_cast<uint8_t>(minimum)};
    return port.Words({flags, maximum, minimum});
}

// Vym packs level and flags into a byte each and the set point into two, low byte first, so 186
// goes out as BA 00. The "CMD" families get a fourth word, which is zero.
SimFx2ModelPort::Reply SimFx2CoolerModel::State::Status() const
{
    if (port.Family() == SimFx2Family::Vym)
        return {static_cast<uint8_t>(level), static_cast<uint8_t>(flags),
                static_cast<uint8_t>(setPoint & 0xFF), static_cast<uint8_t>(setPoint >> 8)};
    if (port.UsesCmdChannel())
        return port.Words({level, flags, setPoint, 0});
    return port.Words({level, flags, setPoint});
}

// Sensors are numbered from 1. A number outside the list is still answered, with type 0 and raw 0,
// so the reply keeps its length. For Vym a raw value of 0x0123 follows the type as 23 01.
SimFx2ModelPort::Reply SimFx2CoolerModel::State::Reading(const SimFx2CameraCommand& command) const
{
    const int index = port.WordArgument(command);
    Sensor sensor{0, 0};
    if (index >= 1 && index <= static_cast<int>(sensors.size()))
        sensor = sensors[static_cast<size_t>(index - 1)];
    if (port.Family() == SimFx2Family::Vym)
        return {static_cast<uint8_t>(sensor.type), static_cast<uint8_t>(sensor.raw & 0xFF),
                static_cast<uint8_t>(sensor.raw >> 8 & 0xFF)};
    return port.Words({sensor.type, sensor.raw, 0});
}

SimFx2ModelPort::Reply SimFx2CoolerModel::State::Set(const SimFx2CameraCommand& command)
{
    const int word = port.WordArgument(command);
    setWords.push_back(word);
    if ((word & PowerWord) == PowerWord)
        level = word & 0xFF;
    else
        setPoint = word;
    // The word has been applied by now, so a refusal set through Acknowledge changes the answer
    // but not the state. Acknowledge(0, 2) makes the next two answers 0, after which they return
    // to 1.
    int answer = 1;
    if (ackTimes > 0) {
        --ackTimes;
        answer = ack;
    }
    if (port.Family() == SimFx2Family::Vym)
        return {static_cast<uint8_t>(answer)};
    // The answer sits in the second byte for the "CMD" families and in the first for the others.
    if (port.UsesCmdChannel())
        return {0x00, static_cast<uint8_t>(answer)};
    return {static_cast<uint8_t>(answer), 0x00};
}

// Nine bytes: 11 22, the three parameters, 55 66 77, then the power. A parameter of -3 goes out as
// FD, and HeaterSet turns FD back into -3 through int8_t.
SimFx2ModelPort::Reply SimFx2CoolerModel::State::HeaterQuery() const
{
    SimFx2ModelPort::Reply reply(9);
    reply[0] = HeaterFiller[0];
    reply[1] = HeaterFiller[1];
    for (int i = 0; i < 3; ++i)
        reply[static_cast<size_t>(2 + i)] = static_cast<uint8_t>(heater.parameters[i]);
    reply[5] = HeaterFiller[2];
    reply[6] = HeaterFiller[3];
    reply[7] = HeaterFiller[4];
    reply[8] = static_cast<uint8_t>(heater.power);
    return reply;
}

void SimFx2CoolerModel::State::HeaterSet(const SimFx2CameraCommand& command)
{
    // With the wrong number of arguments nothing changes, and the command is not counted in sets.
    if (!port.Expect(command, 5))
        return;
    const std::vector<uint8_t>& a = command.arguments;
    // Byte 7 counts from the start of the frame: three prefix bytes and the command precede the
    // arguments, so it is a[3]. A nonzero value is reported, yet the rest of the command is still
    // applied.
    if (a[3] != 0)
        port.Violation(SimFx2Controller::Describe(command) + ": heater set byte 7 is not 0");
    for (int i = 0; i < 3; ++i)
        heater.parameters[i] = static_cast<int8_t>(a[static_cast<size_t>(i)]);
    heater.power = a[4];
    ++heater.sets;
}

SimFx2CoolerModel::SimFx2CoolerModel(SimFx2Controller& controller, SimFx2Board& board,
                                     SimFx2ViolationSink violation)
    : state_(std::make_shared<State>(controller, board, std::move(violation)))
{
    SimFx2ModelPort& port = state_->port;
    // The accessors still work for Brivo, on the default values, since State exists for every
    // family.
    if (port.Family() == SimFx2Family::Brivo)
        return;
    const bool vym = port.Family() == SimFx2Family::Vym;
    const bool cmd = port.UsesCmdChannel();
    const size_t wordArgument = vym ? 1 : 2;   // the sensor number: a byte for Vym
    std::shared_ptr<State> s = state_;
    // Checks that a command without arguments really has none, except for the "CMD" families. The
    // result of Expect is ignored, so the reply is sent either way.
    auto plain = [s](const SimFx2CameraCommand& command) {
        if (!s->port.UsesCmdChannel())
            s->port.Expect(command, 0);
    };

    port.Serve(CountCommand, 0, [s, plain](const SimFx2CameraCommand& c) {
        plain(c);
        return s->Count();
    });
    port.Serve(InfoCommand, 0, [s, plain](const SimFx2CameraCommand& c) {
        plain(c);
        return s->Info();
    });
    port.Serve(StatusCommand, 0, [s, plain](const SimFx2CameraCommand& c) {
        plain(c);
        return s->Status();
    });
    // A wrong argument length does not stop the answer here, unlike for the set command below,
    // which changes state and so returns empty before touching it.
    port.Serve(SensorCommand, 2, [s, cmd, wordArgument](const SimFx2CameraCommand& c) {
        if (!cmd)
            s->port.Expect(c, wordArgument);
        return s->Reading(c);
    });
    port.Serve(SetCommand, 2, [s, cmd](const SimFx2CameraCommand& c) {
        if (!cmd && !s->port.Expect(c, 2))
            return SimFx2ModelPort::Reply{};
        return s->Set(c);
    });
    // Changes no state; WarmUps reads the number of these commands from the port's own count.
    port.Serve(WarmUpCommand, 0, [plain](const SimFx2CameraCommand& c) {
        plain(c);
        return SimFx2ModelPort::Reply{};
    });
    // Accepted with an empty reply and without touching the heater state, which belongs to the two
    // Vym commands below.
    if (cmd)
        port.Serve(HeaterCommand, 2,
                   [](const SimFx2CameraCommand&) { return SimFx2ModelPort::Reply{}; });
    if (vym) {
        port.Serve(HeaterQueryCommand, 0, [s, plain](const SimFx2CameraCommand& c) {
            plain(c);
            return s->HeaterQuery();
        });
        port.Serve(HeaterSetCommand, 0, [s](const SimFx2CameraCommand& c) {
            s->HeaterSet(c);
            return SimFx2ModelPort::Reply{};
        });
    }
}

SimFx2CoolerModel::~SimFx2CoolerModel() = default;

void SimFx2CoolerModel::SetFlags(int flags)
{
    state_->port.Board().Locked([&] { state_->flags = flags; });
}

// Both limits change under one lock, so an Info reply cannot mix an old one with a new one. Their
// order is not checked.
void SimFx2CoolerModel::SetLimits(int minimum, int maximum)
{
    state_->port.Board().Locked([&] {
        state_->minimum = minimum;
        state_->maximum = maximum;
    });
}

// Holds until a set command with a high byte of FF overwrites it.
void SimFx2CoolerModel::SetLevel(int level)
{
    state_->port.Board().Locked([&] { state_->level = level; });
}

void SimFx2CoolerModel::SetSetPoint(int raw)
{
    state_->port.Board().Locked([&] { state_->setPoint = raw; });
}

// Replaces the whole list; its first element answers as sensor 1. An empty list makes the count 0
// and every reading zero.
void SimFx2CoolerModel::SetSensors(std::vector<Sensor> sensors)
{
    state_->port.Board().Locked([&] { state_->sensors = std::move(sensors); });
}

// Leaves sets alone, so that count reflects commands from the host only. HeaterQuery sends just
// the low 8 bits of each value.
void SimFx2CoolerModel::SetHeater(int p1, int p2, int p3, int power)
{
    state_->port.Board().Locked([&] {
        state_->heater.parameters[0] = p1;
        state_->heater.parameters[1] = p2;
        state_->heater.parameters[2] = p3;
        state_->heater.power = power;
    });
}

int SimFx2CoolerModel::Flags() const
{
    return state_->port.Board().Locked([&] { return state_->flags; });
}

int SimFx2CoolerModel::Level() const
{
    return state_->port.Board().Locked([&] { return state_->level; });
}

int SimFx2CoolerModel::SetPoint() const
{
    return state_->port.Board().Locked([&] { return state_->setPoint; });
}

std::vector<int> SimFx2CoolerModel::SetWords() const
{
    return state_->port.Board().Locked([&] { return state_->setWords; });
}

SimFx2CoolerModel::Heater SimFx2CoolerModel::HeaterState() const
{
    return state_->port.Board().Locked([&] { return state_->heater; });
}

int SimFx2CoolerModel::WarmUps() const
{
    return state_->port.Count(WarmUpCommand);
}

void SimFx2CoolerModel::Silence(int command, int times)
{
    state_->port.Silence(command, times);
}

void SimFx2CoolerModel::Shorten(int command, int times)
{
    state_->port.Shorten(command, times);
}

// Replaces whatever was left of an earlier call; zero times restores the normal answer at once.
void SimFx2CoolerModel::Acknowledge(int ack, int times)
{
    state_->port.Board().Locked([&] {
        state_->ack = ack;
        state_->ackTimes = times;
    });
}

void SimFx2CoolerModel::FailNextExchange()
{
    state_->port.FailNextExchange();
}

}   // namespace VexaSim
