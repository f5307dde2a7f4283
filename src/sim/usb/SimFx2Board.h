#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sim/usb/ISimFx2Functions.h"
#include "sim/usb/SimFx2Answer.h"
#include "sim/usb/SimFx2Gpif.h"
#include "sim/usb/SimFx2I2C.h"
#include "sim/usb/SimFx2Ports.h"
#include "sim/usb/SimFx2Spi.h"
#include "sim/usb/SimSpiCmdSlave.h"

namespace VexaSim {

// What the simulated FX2 bridge firmware does with its commands: the I/O ports, the I2C master
// with the camera's EEPROM and command port, the SPI master with the "CMD" slave on chip
// select 2, and the parallel bus. The bridge personality decodes the bytes on endpoint 0x04 and
// hands each command here; endpoints 0x02 and 0x88 come here directly.
//
// Thread-safe: one recursive lock serialises everything, including the test's hooks (which are
// called with it held and may use the board again).
class SimFx2Board : public ISimFx2Functions
{
public:
    static constexpr int CmdChipSelect = 2;

    explicit SimFx2Board(SimFx2ViolationSink violation);

    // One decoded command; highSpeed is whether the device reports USB 2.0 (bcdUSB 0x0200).
    SimFx2Answer Execute(const SimBridgeCommand& command, bool highSpeed) override;
    SimBulkResult WriteData(SimBulkRequest& request) override;
    SimBulkResult ReadData(SimBulkRequest& request) override;

    // --- Faults (each one-shot) ---
    // The next command 3 stalls.
    void FailNextPortRead();
    // The next command that wants a reply is not carried out and its reply stalls.
    void StallNextReply();

    // --- State, under the board's lock: run fn with the part ---
    template <class Fn>
    auto WithPorts(Fn fn) { std::lock_guard<std::recursive_mutex> hold(mutex_); return fn(ports_); }
    template <class Fn>
    auto WithI2C(Fn fn) { std::lock_guard<std::recursive_mutex> hold(mutex_); return fn(i2c_); }
    template <class Fn>
    auto WithSpi(Fn fn) { std::lock_guard<std::recursive_mutex> hold(mutex_); return fn(spi_); }
    template <class Fn>
    auto WithGpif(Fn fn) { std::lock_guard<std::recursive_mutex> hold(mutex_); return fn(gpif_); }
    template <class Fn>
    auto WithCmdSlave(Fn fn)
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        return fn(*cmdSlave_);
    }
    // Runs fn under the board's lock: for the parts built on the board's hooks (the camera
    // controller), whose state the same lock guards.
    template <class Fn>
    auto Locked(Fn fn)
    {
        std::lock_guard<std::recursive_mutex> hold(mutex_);
        return fn();
    }

    // Called after each latch change of a port, once the board has used it (with the board's
    // lock held): for the camera's models that listen to the bridge's pins. Null stops it.
    void SetPinObserver(std::function<void(const SimFx2Ports::PinChange&)> observer);

    // The place of the command being executed among those executed since the count was
    // restarted (0 = the first): while a hook runs, the index its command will have in the
    // bridge's record, when the two were cleared together.
    int CommandIndex();
    void RestartCommandCount();

    // What a test left behind on the bridge: parallel-bus data asked for and not read, bytes
    // written and not committed, an SPI transaction left open. Empty when idle.
    std::vector<std::string> Leftovers();

private:
    std::recursive_mutex mutex_;
    SimFx2ViolationSink violation_;
    SimFx2Ports ports_;
    SimFx2I2C i2c_;
    SimFx2Spi spi_;
    SimFx2Gpif gpif_;
    std::shared_ptr<SimSpiCmdSlave> cmdSlave_;
    std::function<void(const SimFx2Ports::PinChange&)> pinObserver_;
    bool failPortRead_ = false;
    bool stallNextReply_ = false;
    int executed_ = 0;
};

} // namespace VexaSim
