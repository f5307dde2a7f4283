/*
 * Brings a simulated FX2 camera up for a test and turns the bridge's command log into values the
 * test can compare. Start builds the device, then the controller on its board; End collects what
 * both still hold as bus violations before destroying them. The log readers rescan every command
 * at each call, so they need a started device and their results grow as the test goes on. The
 * exposure helpers use only the camera they are given.
 */
#include "support/camera/PowerUpCameraFixture.h"

#include <gtest/gtest.h>

#include "exposure/buffers/IImageBuffer.h"
#include "exposure/records/IImageInfo.h"
#include "exposure/threads/IExposureInfo.h"
#include "sim/usb/SimFx2Bridge.h"
#include "sim/usb/SimFx2I2C.h"
#include "sim/usb/SimFx2ImageStream.h"
#include "support/exposure/ExposureStateTrail.h"

namespace VexaTest {

namespace {
constexpr int I2CTransfer = 4;
constexpr int ParallelMode = 8;
constexpr int ParallelRead = 9;
constexpr int Timeout = 12;
}   // namespace

void PowerUpCameraFixture::Start(uint16_t productID, VexaSim::SimFx2Family family)
{
    // A second Start in one test ends the earlier device first, and its leftovers still count.
    End();
    device = std::make_unique<Fx2PowerUpDevice>(bus, productID);
    ASSERT_TRUE(device->Ready()) << device->Problem();
    controller = std::make_unique<VexaSim::SimFx2Controller>(*device->board, family,
                                                             device->bridge->ViolationSink());
}

void PowerUpCameraFixture::End()
{
    // Makes End repeatable, so TearDown may follow a test's own call to it.
    if (device == nullptr)
        return;
    for (const std::string& left : device->Leftovers())
        bus.AddViolation("FX2 camera", left);
    for (const std::string& left : controller->Leftovers())
        bus.AddViolation("FX2 camera", left);
    // The controller was built on the device's board and violation sink, so it goes first.
    controller.reset();
    device.reset();
}

void PowerUpCameraFixture::TearDown()
{
    End();
    SimBusFixture::TearDown();
}

std::vector<EepromRead> PowerUpCameraFixture::EepromReads() const
{
    // I2C puts the 7-bit address in the upper bits of the first byte; the lowest bit is 0 for a
    // write and 1 for a read.
    const uint8_t write = VexaSim::SimFx2I2C::EepromAddress << 1;
    std::vector<EepromRead> reads;
    // Stays -1 for a read that no pointer write came before. It is not advanced by a read, so two
    // reads in a row report the same address.
    int pointer = -1;
    for (const VexaSim::SimBridgeCommand& c : device->bridge->Commands()) {
        if (c.command != I2CTransfer || c.payload.empty())
            continue;
        // Only a write of exactly three bytes sets the pointer, high byte first: 0x01, 0x20 after
        // the address byte gives 0x0120. Longer writes are skipped.
        if (c.payload[0] == write && c.payload.size() == 3)
            pointer = c.payload[1] << 8 | c.payload[2];
        else if (c.payload[0] == (write | 1))
            reads.push_back({pointer, static_cast<int>(c.inLength), c.timeout});
    }
    return reads;
}

std::vector<int> PowerUpCameraFixture::ParallelTimeouts() const
{
    std::vector<int> values;
    for (const VexaSim::SimBridgeCommand& c : device->bridge->Commands())
        if (c.command == Timeout && c.subCode == 0)
            values.push_back(c.value);
    return values;
}

std::vector<uint32_t> PowerUpCameraFixture::ParallelReads() const
{
    std::vector<uint32_t> bytes;
    for (const VexaSim::SimBridgeCommand& c : device->bridge->Commands())
        if (c.command == ParallelRead)
            bytes.push_back(static_cast<uint32_t>(c.value) << 16 | c.value2);
    return bytes;
}

std::vector<std::vector<uint8_t>> PowerUpCameraFixture::ModeBlocks() const
{
    std::vector<std::vector<uint8_t>> blocks;
    for (const VexaSim::SimBridgeCommand& c : device->bridge->Commands())
        if (c.command == ParallelMode)
            blocks.push_back(c.payload);
    return blocks;
}

bool PowerUpCameraFixture::RunExposure(VexaCore::IVexaCamera* camera, float seconds,
                                       std::string* problem)
{
    VexaCore::IExposureInfo* info = camera->GetExposureInfo();
    if (info == nullptr) {
        *problem = "no exposure thread";
        return false;
    }
    // Made before the start, so that even a very short exposure cannot reach Idle unseen.
    ExposureStateTrail trail(info);
    if (!camera->StartExposure(seconds)) {
        *problem = "the start was refused";
        return false;
    }
    if (!trail.WaitForIdle(1, 20000)) {
        *problem = "never idle again: " + trail.Describe();
        return false;
    }
    return true;
}

int PowerUpCameraFixture::PatternMismatches(VexaCore::IVexaCamera* camera, int x0, int y0)
{
    VexaCore::IExposureInfo* info = camera->GetExposureInfo();
    const VexaCore::IImageBuffer* buffer = info->GetImageBuffer();
    const VexaCore::IImageInfo* image = info->GetImageInfo();
    if (buffer == nullptr || image == nullptr || buffer->Pixels() == nullptr)
        return -1;
    // From here 0 means a full match; -1 above means there was no image to compare.
    const unsigned short* pixels = buffer->Pixels();
    int mismatches = 0;
    for (int y = 0; y < image->GetHeight(); ++y)
        for (int x = 0; x < image->GetWidth(); ++x) {
            const int index = y * image->GetWidth() + x;
            // The index runs across rows: in an image 100 wide, (27, 1) is pixel 127 and still
            // masked, while (28, 1) is compared in full.
            const uint16_t mask = index < 128 ? 0xFFFE : 0xFFFF;
            const uint16_t expected = VexaSim::SimFx2ImageStream::DefaultPattern(x0 + x, y0 + y);
            if ((pixels[index] & mask) != (expected & mask))
                ++mismatches;
        }
    return mismatches;
}

}   // namespace VexaTest
