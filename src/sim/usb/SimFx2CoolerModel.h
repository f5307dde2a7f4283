#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "sim/usb/SimFx2Answer.h"

namespace VexaSim {

class SimFx2Board;
class SimFx2Controller;

// The cooler of a simulated FX2 camera (Vym, Zelk, SciCam, SonySci; nothing for Brivo),
// answering the camera cooling commands on the family's transport in its reply form:
//
//   54 count   Vym 1 byte; Zelk word (byte 0); "CMD" big-endian word
//   52 info    flags, maximum, minimum (Vym bytes; words otherwise)
//   53 status  level, flags, set point (Vym: bytes, set point little-endian; "CMD": one more
//              unused word)
//   55 i       type, raw of sensor i (Vym: a byte argument, the raw little-endian; otherwise
//              a word argument and one more unused word); a sensor the camera does not have
//              answers zeros
//   56 word    the acknowledgement 1 (Vym a byte; Zelk byte 0; "CMD" byte 1). A word
//              0xFF00 | n sets the power level n, any other word the set point (raw).
//   57         warm up, no reply
//   58 01 p    ("CMD" only) the window heater, no reply: its power lives in the board's EEPROM
//   ';' '<'    (Vym only) the heater query, 9 reply bytes (2-4 the parameters, 8 the power;
//              the unused ones non-zero), and the heater set p1 p2 p3 00 power
//
// Flags are kept as the camera sends them (0xFF for a Vym "-1", 0xFFFF for the others); the
// state also holds the limits, the level, the set point, the sensors, the set words received
// and the heater. Faults per command (Silence, Shorten, Acknowledge) act on the next replies.
//
// Made over a controller of its family; serves through the controller (replacing earlier
// models of the same commands), so a test's Respond still wins. The state is guarded by the
// board's lock and shared with the responders: the model may go before the controller.
class SimFx2CoolerModel
{
public:
    static constexpr int CountCommand = 0x36;
    static constexpr int InfoCommand = 0x34;
    static constexpr int StatusCommand = 0x35;
    static constexpr int SensorCommand = 0x37;
    static constexpr int SetCommand = 0x38;
    static constexpr int WarmUpCommand = 0x39;
    static constexpr int HeaterCommand = 0x3A;
    static constexpr int HeaterQueryCommand = 0x3B;   // ';'
    static constexpr int HeaterSetCommand = 0x3C;   // '<'

    struct Sensor
    {
        int type = 1;
        int raw = 186;
    };
    struct Heater
    {
        int parameters[3] = {1, -2, 3};
        int power = 0;
        int sets = 0;   // heater set frames received
    };

    SimFx2CoolerModel(SimFx2Controller& controller, SimFx2Board& board,
                      SimFx2ViolationSink violation);
    ~SimFx2CoolerModel();
    SimFx2CoolerModel(const SimFx2CoolerModel&) = delete;
    SimFx2CoolerModel& operator=(const SimFx2CoolerModel&) = delete;

    // --- State ---
    void SetFlags(int flags);
    void SetLimits(int minimum, int maximum);
    void SetLevel(int level);
    void SetSetPoint(int raw);
    void SetSensors(std::vector<Sensor> sensors);
    void SetHeater(int p1, int p2, int p3, int power);
    int Flags() const;
    int Level() const;
    int SetPoint() const;
    std::vector<int> SetWords() const;
    Heater HeaterState() const;
    // Warm-up commands among the controller's records.
    int WarmUps() const;

    // --- Faults ---
    // The next `times` replies to command are not given.
    void Silence(int command, int times = 1);
    // The next `times` replies to command lose their last byte (Vym) or word.
    void Shorten(int command, int times = 1);
    // The next `times` set commands are acknowledged with ack instead of 1.
    void Acknowledge(int ack, int times = 1);
    // The next "CMD" exchange fails on the bus.
    void FailNextExchange();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}   // namespace VexaSim
