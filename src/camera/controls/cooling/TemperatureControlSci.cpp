/*
 * Drives a cooler by numbered commands whose replies are big-endian words, all sent through
 * Command. The constructor probes the sensor count, the type of the first sensor and the cooler's
 * flags and range, and hands them to the base class. DoUpdate then refreshes the stored state and
 * readings, while the setters consult the stored flags to choose the form of the word that
 * SendSetWord transmits. The window heater uses the same channel but also keeps its power in the
 * EEPROM, which is where the getter reads it.
 */
#include "camera/controls/cooling/TemperatureControlSci.h"

#include <cstdint>
#include <cstring>

#include "camera/controls/ControlResult.h"
#include "camera/controls/OutValue.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "device/eeprom/IEEPDevice.h"
#include "device/fx2/ISciCamDevice.h"

namespace VexaCore {

namespace {

constexpr int InfoOpcode = 0x34;
constexpr int StatusOpcode = 0x35;
constexpr int CountOpcode = 0x36;
constexpr int SensorOpcode = 0x37;
constexpr int SetOpcode = 0x38;
constexpr int WarmUpOpcode = 0x39;
constexpr int HeaterOpcode = 0x3A;
constexpr int RegulatesFlag = 0x10;
constexpr int PowerFlag = 0x08;
constexpr int LevelFlags = 0x0F;   // 0x08, 0x04, 0x02, 0x01: the set point is a level
// A high byte of 0xFF marks the low byte as a power level; SendSetWord(0xFF, level) builds the
// same form.
constexpr int PowerWord = 0xFF00;

int Big16(const unsigned char* bytes)
{
    return bytes[0] << 8 | bytes[1];
}

int SignedBig16(const unsigned char* bytes)
{
    // The cast extends the sign: FF FF becomes -1, the no-cooler value the setters test for, where
    // Big16 alone would give 65535.
    return static_cast<int16_t>(Big16(bytes));
}

}   // namespace

TemperatureControlSci::TemperatureControlSci(ICameraIO* io, ISciCamDevice* sci, IEEPDevice* eeprom,
                                             bool heater)
    : TemperatureControlBase(io), sci_(sci), eeprom_(eeprom)
{
    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("** TemperatureControlSci **");
    ThreadSleeper::SleepMS(StartWaitMs);

    unsigned char reply[6] = {};
    // A failed count query is taken as no sensors. That also skips the type query, and the probe
    // goes on to the cooler itself.
    const int count = Command(CountOpcode, nullptr, 0, reply, 2) ? Big16(reply) : 0;
    int type = 0;
    if (count > 0) {
        const unsigned char first[2] = {0x00, 0x01};
        std::memset(reply, 0, sizeof reply);
        if (!Command(SensorOpcode, first, 2, reply, 6)) {
            log->WriteLine("\tFailed 1");
            // Leaves before InitialiseCooling, SetHasCooling and SetWindowHeater, so the object
            // keeps what the base constructor gave it.
            return;
        }
        type = Big16(reply);
    }
    std::memset(reply, 0, sizeof reply);
    Command(InfoOpcode, nullptr, 0, reply, 6);   // a silent camera leaves the zeros
    // The result of the info query is ignored; this handshake alone decides whether the zeros or
    // values in reply are used.
    if (!sci_->Sync(true)) {
        log->WriteLine("\tFailed 2");
        return;
    }
    // The reply holds flags, maximum, minimum, but the minimum is passed first, hence reply + 4
    // before reply + 2. The one type read from sensor 1 is passed for the whole count.
    InitialiseCooling(count, type, SignedBig16(reply), Big16(reply + 4), Big16(reply + 2));
    SetHasCooling(true);
    SetWindowHeater(heater);
}

TemperatureControlSci::~TemperatureControlSci()
{
    // Must happen here, not in the base destructor: once this body has ended, the DoUpdate
    // override can no longer be reached by a virtual call.
    StopAndJoin();
}

bool TemperatureControlSci::Command(int opcode, const unsigned char* payload, int payloadLength,
                                    unsigned char* answer, int answerLength)
{
    return sci_->Command(opcode, payload, payloadLength, answer, answerLength);
}

void TemperatureControlSci::DoUpdate()
{
    unsigned char status[8] = {};
    // A silent camera stores nothing, so the last known state stays, and the sensors are still
    // polled.
    if (Command(StatusOpcode, nullptr, 0, status, 8))
        StoreCoolingState(SignedBig16(status + 2), Big16(status),
                          SetPointFromSensor(Big16(status + 4)));

    const int count = SensorCount();
    for (int i = 1; i <= count; ++i) {
        // Sensors count from 1 on the wire, high byte first, and from 0 in the store: sensor 1
        // goes out as 00 01 and is stored at index 0.
        const unsigned char which[2] = {static_cast<unsigned char>(i >> 8 & 0xFF),
                                        static_cast<unsigned char>(i & 0xFF)};
        unsigned char reading[6] = {};
        if (Command(SensorOpcode, which, 2, reading, 6))
            StoreSensorReading(i - 1, static_cast<float>(Big16(reading + 2)));
        else
            DebugHelper::App()->WriteLine("TemperatureControlSci::DoSensorInfo - No Response!");
    }
}

bool TemperatureControlSci::SendSetWord(int high, int low)
{
    // Each half is masked to a byte, so a caller may pass a whole word as low: for 0xFF32, high is
    // 0xFF and low is cut to 0x32.
    const unsigned char word[2] = {static_cast<unsigned char>(high & 0xFF),
                                   static_cast<unsigned char>(low & 0xFF)};
    unsigned char ack[2] = {};
    // The acknowledgement is a big-endian 1, so the second byte is the one compared. No reply and
    // any other value both count as failure.
    if (Command(SetOpcode, word, 2, ack, 2) && ack[1] == 1)
        return true;
    DebugHelper::App()->WriteLine("TemperatureControlSci::DoSetCooling - No Response!");
    return false;
}

int TemperatureControlSci::DoSetCooling(int setPoint)
{
    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("** DoSetCooling %d **", setPoint);
    const int flags = CoolerFlags();
    if (flags == -1) {
        log->WriteLine("\tFailed 1");
        // Without a cooler the request is dropped and still answered with Success; only the log
        // shows it.
        return ControlResult::Success;
    }
    int word = 0;
    // Regulation takes precedence: when both kinds of flag are set, the set point is converted by
    // SetPointCount. Only without it is the value used directly as a level, so 50 (0x32) becomes
    // the word 0xFF32.
    if ((flags & RegulatesFlag) != 0) {
        if (!SetPointCount(setPoint, &word))
            return ControlResult::BadArgument;
    } else if ((flags & LevelFlags) != 0) {
        word = setPoint | PowerWord;
    } else {
        return ControlResult::BadArgument;
    }
    return SendSetWord(word >> 8, word) ? ControlResult::Success : ControlResult::NoValidReply;
}

int TemperatureControlSci::DoSetCoolingPower(int level)
{
    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("** DoSetCoolingPower %d **", level);
    const int flags = CoolerFlags();
    if (flags == -1) {
        log->WriteLine("\tFailed 1");
        return ControlResult::Success;
    }
    // Bit 0x08 itself is required here; the other bits of LevelFlags, which are enough for
    // DoSetCooling, do not allow a power level.
    if ((flags & PowerFlag) == 0) {
        log->WriteLine("\tFailed 2");
        return ControlResult::BadArgument;
    }
    return SendSetWord(0xFF, level) ? ControlResult::Success : ControlResult::NoValidReply;
}

int TemperatureControlSci::DoCoolerWarmUp()
{
    if (CoolerFlags() == -1)
        return ControlResult::Success;
    if (!Command(WarmUpOpcode, nullptr, 0, nullptr, 0)) {
        DebugHelper::App()->WriteLine("TemperatureControlSci::DoCoolerWarmUp - No Response!");
        return ControlResult::NoValidReply;
    }
    return ControlResult::Success;
}

int TemperatureControlSci::DoSetWindowHeaterPower(int power)
{
    if (!HasWindowHeater())
        return ControlResult::NoFunction;
    // Unsigned, so that a negative power is refused too instead of going out as 255.
    if (static_cast<unsigned>(power) > MaxHeaterPower)
        return ControlResult::BadArgument;
    const unsigned char byte = static_cast<unsigned char>(power);
    const unsigned char payload[2] = {0x01, byte};
    // The order matters because || stops at the first failure. If the command fails, the EEPROM is
    // left alone; if an EEPROM step fails, the camera has already accepted the new power although
    // Failed is returned.
    if (!Command(HeaterOpcode, payload, 2, nullptr, 0) || !eeprom_->SetAddr(HeaterEepromDevice) ||
        !eeprom_->WriteBytes(HeaterEepromAddress, 1, &byte, true))
        return ControlResult::Failed;
    return ControlResult::Success;
}

int TemperatureControlSci::DoGetWindowHeaterPower(int* power)
{
    if (!HasWindowHeater())
        return ControlResult::NoFunction;
    // Comes after the heater check, so NoFunction leaves *power untouched while a failed read
    // leaves 0.
    SetOut(power, 0);
    unsigned char byte = 0;
    if (!eeprom_->SetAddr(HeaterEepromDevice) ||
        !eeprom_->ReadBytes(HeaterEepromAddress, 1, &byte, HeaterReadTimeoutMs))
        return ControlResult::Failed;
    SetOut(power, static_cast<int>(byte));
    return ControlResult::Success;
}

}   // namespace VexaCore
