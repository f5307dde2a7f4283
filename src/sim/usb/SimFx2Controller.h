#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/usb/SimFx2Answer.h"
#include "sim/usb/SimFx2I2C.h"
#include "sim/usb/SimKvRegisters.h"
#include "sim/usb/SimSpiCmdSlave.h"

namespace VexaSim {

class SimBrivoAdc;
class SimFx2Board;
class SimFx2GainModel;
class SimFx2GpioModel;
class SimFx2GuideModel;
class SimFx2ImageStream;
class SimFx2ShutterModel;
class SimFx2StartupModel;
class SimFx2TriggerModel;
class SimZelkLens;

// The camera families behind an FX2 bridge, as the simulated controller tells them apart by
// their wire protocol (the simulator's own enumeration).
enum class SimFx2Family
{
    Vym,
    Zelk,
    Brivo,
    SciCam,
    SonySci,
};

// The ways a camera command reaches the camera controller.
enum class SimFx2Transport
{
    I2C,   // a write to the command port 0x40
    Parallel,   // a Zelk frame committed on the parallel bus
    Spi,   // a transaction on the "CMD" chip select 2
    Kv,   // a Brivo register write on chip select 1
};

// One camera command as the controller decoded it.
struct SimFx2CameraCommand
{
    SimFx2Transport transport = SimFx2Transport::I2C;
    // I2C and parallel: the command byte; SPI: the opcode, -1 for a transaction that is not a
    // "CMD" frame; Kv: the register.
    int command = -1;
    // I2C and parallel: the bytes after the command (after its 00 byte on the parallel bus);
    // SPI: the opcode's payload (every byte after the opcode when its length is not known);
    // Kv: the 12-bit value, little-endian.
    std::vector<uint8_t> arguments;
    // The bytes as they travelled: the I2C write's data, the parallel frame as bytes, the SPI
    // transaction as the host sent it.
    std::vector<uint8_t> frame;
    // The index, in the bridge's command record, of the bridge command that delivered it (the
    // I2C transfer, the commit, the last SPI chunk), counted since the board's count was last
    // restarted together with that record.
    int place = -1;
};

// The camera-controller personality behind a SimFx2Board: the one model of the camera behind
// an FX2 bridge, for one family, attached to the board's hooks (the I2C command port, the
// parallel bus's committed frames, the "CMD" slave and, for Brivo, the register port).
//
// - Decoding. I2C command-port writes start with the family's prefix ("Vym" for Vym, "CMD"
//   for SonySci, none for Brivo and SciCam), then the command byte and its arguments. Zelk
//   frames on the parallel bus are 43 00 4D 00 44 00, the command, 00, the argument bytes. A
//   wrong prefix, a frame too short to hold its command, or a command on a transport the
//   family does not use is a protocol violation. For SciCam and SonySci the "CMD" slave knows
//   the payload lengths of opcodes 2 (2 bytes), 4 (0), 6 (16) and 0x53 (0); a transaction that
//   is no "CMD" frame is recorded raw (command -1), as the slave answers it.
// - Records. Every camera command, in order, with its place in the bridge's trace.
// - Replies. A responder for a command gives the camera's reply bytes. For I2C and parallel
//   commands they are queued for the next parallel-bus reads in the family's reader form: one
//   16-bit word per byte with 0xA5 in the high half (which the system must ignore), and for
//   Zelk two bytes per word, low byte first. For SPI commands the "CMD" slave answers them in
//   the frame's trailing bytes. A test's responder (Respond) wins over a model's (Serve) for
//   the same command. A responder hears every command of its key: a "CMD" command that asks
//   for no answer reaches it when its transaction ends, and a Brivo register write as it is
//   recorded (what either answers is dropped). Queued replies nobody read show in Leftovers.
// - Observer. Hears each command as it is recorded, on the thread that transferred it (so a
//   test can check the locks that thread holds).
//
// Responders and the observer run with the board's lock held, inside the bridge's handling of
// the transfer: they may use the board and the controller, never the bridge. The controller's
// state is guarded by the board's lock; every member may be called from any thread. The board
// is borrowed and must outlive the controller, which detaches from its hooks when it goes.
//
// Growing it. Later command models (GPIO, lens, gain and ADC; cooler and wheels; trigger,
// pins and image stream) join as members of this class, never as a second controller: a
// model is a class of its own in src/sim/usb (SimFx2<Thing>Model), made in the constructor
// for the families that have it; it registers its commands there with Serve (and LearnOpcode
// for a "CMD" opcode the slave does not know yet), keeps its state behind the board's lock,
// and is reached by tests through an accessor here. Models answer from the protocol alone.
class SimFx2Controller
{
public:
    using Responder = std::function<std::vector<uint8_t>(const SimFx2CameraCommand& command)>;
    using Observer = std::function<void(const SimFx2CameraCommand& command)>;

    static constexpr uint8_t ReplyHighByte = 0xA5;

    SimFx2Controller(SimFx2Board& board, SimFx2Family family, SimFx2ViolationSink violation);
    ~SimFx2Controller();
    SimFx2Controller(const SimFx2Controller&) = delete;
    SimFx2Controller& operator=(const SimFx2Controller&) = delete;

    SimFx2Family Family() const { return family_; }

    // --- Replies ---
    // Queues reply bytes for the next parallel-bus reads in the family's reader form (for the
    // models that answer reads rather than commands).
    void QueueReply(const std::vector<uint8_t>& bytes);
    // A test's responder for a command (replaces the test's earlier one).
    void Respond(SimFx2Transport transport, int command, Responder responder);
    // Removes the test's responder; a model's shows again.
    void ClearResponder(SimFx2Transport transport, int command);
    // A model's responder for a command.
    void Serve(SimFx2Transport transport, int command, Responder responder);
    // Tells the "CMD" slave the payload length of an opcode, so that it finds the frame's
    // answer bytes (and a responder can fill them).
    void LearnOpcode(uint8_t opcode, int payloadLength);

    // --- Observer ---
    void SetObserver(Observer observer);

    // --- Records ---
    std::vector<SimFx2CameraCommand> Commands() const;
    std::vector<SimFx2CameraCommand> Commands(SimFx2Transport transport) const;
    void ClearCommands();
    // The Brivo register port (null for the other families). Use it under the board's lock.
    SimKvRegisters* Kv() const { return kv_.get(); }

    // --- Command models (each one's header says what it answers) ---
    // Every family: the guide relays, the shutter, the I/O lines.
    SimFx2GuideModel& Guide() const { return *guide_; }
    SimFx2ShutterModel& Shutter() const { return *shutter_; }
    SimFx2GpioModel& Gpio() const { return *gpio_; }
    // Null for the families without them: the Zelk lens, the SonySci gain block, the Brivo ADC.
    SimZelkLens* Lens() const { return lens_.get(); }
    SimFx2GainModel* Gain() const { return gain_.get(); }
    SimBrivoAdc* Adc() const { return adc_.get(); }
    // Every family: the read-out requests and the image stream, the external trigger.
    SimFx2ImageStream& Image() const { return *image_; }
    SimFx2TriggerModel& Trigger() const { return *trigger_; }
    // Every family: what the controller answers while the camera starts up (Vym, SciCam and
    // SonySci answer; the others ignore it).
    SimFx2StartupModel& Startup() const { return *startup_; }

    // What the camera holds that nobody collected: queued replies not read.
    std::vector<std::string> Leftovers() const;

    static const char* Name(SimFx2Family family);
    static const char* Name(SimFx2Transport transport);
    // "I2C 06 [56 79 6D 06 ...] at 3", for messages.
    static std::string Describe(const SimFx2CameraCommand& command);

private:
    using Key = std::pair<SimFx2Transport, int>;

    void OnPortWrite(const SimFx2I2C::PortWrite& write);
    void OnFrame(const std::vector<uint16_t>& words);
    void OnSpi(const SimSpiCmdSlave::Command& transaction);
    void OnKv(const SimKvRegisters::Write& write);
    std::vector<uint8_t> SpiAnswer(uint8_t opcode, const std::vector<uint8_t>& payload);
    // Records the command, tells the observer and, when reply is set, queues its reply.
    void Take(SimFx2CameraCommand command, bool reply);
    const Responder* Find(const Key& key) const;
    // A parallel-bus read request: the trigger model answers it, else the image stream.
    void OnReadRequest(uint32_t bytes);

    SimFx2Board& board_;
    SimFx2Family family_;
    SimFx2ViolationSink violation_;
    std::vector<uint8_t> prefix_;
    std::map<Key, Responder> tests_;
    std::map<Key, Responder> models_;
    std::vector<uint8_t> learned_;
    Observer observer_;
    std::vector<SimFx2CameraCommand> commands_;
    std::shared_ptr<SimKvRegisters> kv_;
    // After the responder tables, so that they go before them.
    std::unique_ptr<SimFx2GuideModel> guide_;
    std::unique_ptr<SimFx2ShutterModel> shutter_;
    std::unique_ptr<SimFx2GpioModel> gpio_;
    std::unique_ptr<SimZelkLens> lens_;
    std::unique_ptr<SimFx2GainModel> gain_;
    std::unique_ptr<SimBrivoAdc> adc_;
    std::unique_ptr<SimFx2ImageStream> image_;
    std::unique_ptr<SimFx2TriggerModel> trigger_;
    // After the trigger: it hands the raw "CMD" bytes it does not answer on to the trigger's.
    std::unique_ptr<SimFx2StartupModel> startup_;
};

}   // namespace VexaSim
