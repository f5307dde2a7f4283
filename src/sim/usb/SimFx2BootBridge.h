#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "sim/usb/SimFx2Bridge.h"

namespace VexaSim {

// An FX2-bridge camera with the chip's built-in loader: SimFx2Bridge plus its RAM and CPU
// control over endpoint 0 (vendor OUT request 0xA0, index 0).
// - Value 0xE600 with one byte is the CPU control: 0x01 holds the 8051 (the bridge stops),
//   0x00 releases it, and from then on the bridge answers bridge commands, starting with an
//   empty reply queue (optionally only when RAM holds a given image).
// - Values 0x0000-0x3FFF write the 16 KiB program RAM while the CPU is held; a write while it
//   runs is a protocol violation and stalls; beyond the RAM it stalls.
// Without firmware (the default) the camera enumerates with its own identity and the bridge
// does not answer: transfers on 0x04 and 0x86 wait out their time limit. Loads may repeat. The
// FX2 never enumerates again by itself.
class SimFx2BootBridge : public SimFx2Bridge
{
public:
    static constexpr uint16_t CpuControl = 0xE600;
    static constexpr int RamSize = 0x4000;

    struct RamWrite
    {
        uint16_t address;
        int length;
        unsigned int timeout;
    };

    SimFx2BootBridge(uint16_t vendorID, uint16_t productID, bool firmwareRunning = false);

    // The CPU starts at a release only when RAM begins with image; otherwise the release is a
    // violation and the bridge stays silent.
    void RequireImage(std::vector<uint8_t> image);

    std::vector<uint8_t> Ram() const;
    std::vector<RamWrite> RamWrites() const;
    bool Running() const;
    bool Held() const;
    int Holds() const;
    int Starts() const;
    // Timeouts of the CPU control requests, in order.
    std::vector<unsigned int> CpuControlTimeouts() const;

    int Control(SimControlRequest& request) override;
    SimBulkResult Bulk(SimBulkRequest& request) override;

private:
    int CpuControlRequest(SimControlRequest& request);

    mutable std::mutex bootMutex_;
    bool running_;
    bool held_ = false;
    int holds_ = 0;
    int starts_ = 0;
    std::vector<uint8_t> ram_;
    std::vector<uint8_t> required_;
    std::vector<RamWrite> writes_;
    std::vector<unsigned int> cpuTimeouts_;
};

} // namespace VexaSim
