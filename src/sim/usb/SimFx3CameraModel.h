#pragma once

#include <cstdint>
#include <memory>

#include "sim/usb/SimFx3Camera.h"

namespace VexaSim {

// Simulated FX3 cameras seeded for one model's start-up, as the bridge firmware of that model
// answers it: the identity (0xF0C5 and the product ID); serial (value 0x12) 4660, 0x13 and
// 0x14 (monochrome) 0; the version block (bridge 1.2.3, FPGA 4.5.6); value 0x607; for the E2V
// model the ADC select 0xA10 = 1 (the fast ADC, so an exposure waits its own time); and the
// FPGA expecting exactly the model's built-in bitstream, so a wrong one fails the start-up;
// and the read-out of the model's size, image offset and edge mode (exposures in real time).
// The debug blocks keep the camera's own patterns.
//
// The production test camera answers its wheel flag 20001 = 1 and guide-port flag 20002 = 1,
// and its ready flag 10001 reads 0 until the k-th read, from which on it reads 1.
class SimFx3CameraModel
{
public:
    static constexpr uint16_t SerialNumber = 4660;
    // The maker's test camera identity, which the host's model table admits (as type 8) only
    // while the test camera is allowed.
    static constexpr uint16_t TestCameraPID = 0x6666;

    static std::shared_ptr<SimFx3Camera> ForModel(uint16_t productID);
    // A test camera whose ready flag turns 1 at read readyAtRead (0: never).
    static std::shared_ptr<SimFx3Camera> ForTestCamera(int readyAtRead = 1);

    // The built-in bitstream a model's FPGA expects (empty for a product ID without one).
    static SimFx3Camera::Bytes BitstreamOf(uint16_t productID);
};

}   // namespace VexaSim
