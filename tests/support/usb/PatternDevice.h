#pragma once

#include <atomic>
#include <cstdint>

#include "sim/usb/SimUsbPersonalityBase.h"

namespace VexaTest {

// A simulated device that always answers at once: bulk and control writes are taken whole,
// bulk and control reads are filled with a running pattern (byte k of all that the device has
// sent is PatternByte(k)). The plain partner for tests of the layers above the bus.
class PatternDevice : public VexaSim::SimUsbPersonalityBase
{
public:
    PatternDevice(uint16_t vendorID, uint16_t productID);

    static uint8_t PatternByte(uint64_t offset) { return static_cast<uint8_t>(offset * 7 + 3); }

    int Control(VexaSim::SimControlRequest& request) override;
    VexaSim::SimBulkResult Bulk(VexaSim::SimBulkRequest& request) override;

    uint64_t BytesWritten() const { return written_.load(); }
    uint64_t BytesSent() const { return sent_.load(); }

private:
    std::atomic<uint64_t> written_{0};
    std::atomic<uint64_t> sent_{0};
};

} // namespace VexaTest
