/*
 * Runs an FX3Device on a SimFx3Rig and supplies byte patterns for comparing frames. The device
 * borrows the rig's USB device, and the rig borrows the bus, which fixes the order in TearDown.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "device/fx3/FX3Device.h"
#include "support/common/Bytes.h"
#include "support/common/RecordingLog.h"
#include "support/usb/SimBusFixture.h"
#include "support/usb/SimFx3Rig.h"

namespace VexaTest {

// An FX3Device over the system's libusb layer and a simulated FX3 camera; every log line is
// recorded.
class SimFx3DeviceFixture : public SimBusFixture
{
protected:
    void SetUp() override
    {
        rig.emplace(bus);
        fx3 = std::make_unique<VexaCore::FX3Device>(&rig->Device());
        log.Clear();   // the libusb layer's start-up lines
    }
    void TearDown() override
    {
        fx3.reset();
        rig.reset();
        SimBusFixture::TearDown();
    }

    VexaSim::SimFx3Camera& Camera() { return rig->Camera(); }
    VexaSim::SimFx3Stream& Stream() { return rig->Stream(); }

    RecordingLog log;
    std::optional<SimFx3Rig> rig;
    std::unique_ptr<VexaCore::FX3Device> fx3;
};

// The i / 251 term keeps the pattern from repeating every 256 bytes: byte 0 is 0, while byte 256
// is (3328 + 1) & 0xFF = 1.
inline WireBytes Frame(int bytes)
{
    WireBytes frame(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i)
        frame[static_cast<size_t>(i)] = static_cast<unsigned char>((i * 13 + i / 251) & 0xFF);
    return frame;
}

// count is in bytes, not pixels, and must not exceed twice pixels.size(). The bytes come in the
// host's order.
inline WireBytes AsBytes(const std::vector<uint16_t>& pixels, int count)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(pixels.data());
    return WireBytes(p, p + count);
}

} // namespace VexaTest
