#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "camera/IVexaCamera.h"
#include "sim/usb/SimFx2Controller.h"
#include "support/camera/Fx2PowerUpDevice.h"
#include "support/usb/SimBusFixture.h"

namespace VexaTest {

// One EEPROM read as the bridge saw it: where the pointer was set, how many bytes, the host's
// time limit.
struct EepromRead
{
    int address = 0;
    int length = 0;
    unsigned int timeout = 0;
};

// A camera family's test from power-up: an Fx2PowerUpDevice of a product ID (a strict boot
// bridge that the camera claims and loads) with the family's SimFx2Controller behind it. The
// test builds the camera over Device() and must delete it before the fixture's TearDown, which
// turns whatever the camera left on the bridge into violations and requires interface 0 to be
// released; the bus fixture then fails the test for every violation it did not announce.
class PowerUpCameraFixture : public SimBusFixture
{
protected:
    void TearDown() override;

    // The device and its controller; a device that could not start fails the test.
    void Start(uint16_t productID, VexaSim::SimFx2Family family);
    void End();

    VexaCore::ILibUSBDevice* Device() const { return device->Device(); }
    VexaSim::SimFx2Board& Board() const { return *device->board; }
    // The EEPROM reads made so far through the bridge (pointer write, then read).
    std::vector<EepromRead> EepromReads() const;
    // The parallel bus's time-outs, in the order the host set them.
    std::vector<int> ParallelTimeouts() const;
    // The parallel-bus read requests, in bytes.
    std::vector<uint32_t> ParallelReads() const;
    // The list entries loaded with Init (each loaded mode block, in order).
    std::vector<std::vector<uint8_t>> ModeBlocks() const;

    // Starts an exposure on the camera's thread and waits until it reports Idle after it (at
    // most 20 s); false, with the reason, when the start was refused or it never ended.
    static bool RunExposure(VexaCore::IVexaCamera* camera, float seconds, std::string* problem);
    // Pixels of the camera's last image that differ from the simulator's default pattern at
    // (x0 + x, y0 + y); the lowest bit of the first 128 pixels (the image stamp) is ignored.
    static int PatternMismatches(VexaCore::IVexaCamera* camera, int x0, int y0);

    std::unique_ptr<Fx2PowerUpDevice> device;
    std::unique_ptr<VexaSim::SimFx2Controller> controller;
};

}   // namespace VexaTest
