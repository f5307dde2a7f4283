#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "support/usb/SimBusFixture.h"
#include "support/usb/SimFx3Rig.h"

namespace {

using Bytes = std::vector<unsigned char>;

class SimFx3SensorReadTest : public VexaTest::SimBusFixture
{
protected:
    void SetUp() override { rig.emplace(bus); }
    void TearDown() override
    {
        rig.reset();
        SimBusFixture::TearDown();
    }
    int Send(Bytes command)
    {
        return rig->Device().ControlTransfer(0x40, 0x90, 0, 0, command.data(),
                                             static_cast<uint16_t>(command.size()), 200);
    }
    // Command 7 with the frame, then value 7: the byte, or -1 when a step failed.
    int Read(const Bytes& frame)
    {
        Bytes command{0x07, 0x00};
        command.insert(command.end(), frame.begin(), frame.end());
        if (Send(command) != static_cast<int>(command.size()))
            return -1;
        Bytes select{0x07, 0x00};
        if (rig->Device().ControlTransfer(0x40, 0x92, 0, 0, select.data(), 2, 200) != 2)
            return -1;
        unsigned char byte = 0xEE;
        if (rig->Device().ControlTransfer(0xC0, 0x91, 0, 0, &byte, 1, 200) != 1)
            return -1;
        return byte;
    }

    std::optional<VexaTest::SimFx3Rig> rig;
};

}   // namespace

// Reads need no supply: they answer the register, its chip default or the wide default.
TEST_F(SimFx3SensorReadTest, ARegisterReadAnswersItsByteWhateverTheSupply)
{
    auto& sensor = rig->Camera().Sensor();
    EXPECT_EQ(Read({0x02, 0x85, 0x10, 0x01}), 0x00);
    EXPECT_EQ(Read({0x03, 0x82, 0x01, 0x23, 0x01}), 0x40);
    sensor.SetWideDefault(0x12);
    EXPECT_EQ(Read({0x03, 0x82, 0x01, 0x23, 0x01}), 0x12);

    sensor.CorruptRegister(0x05, 0x10, 0xA5);
    sensor.CorruptRegister(VexaSim::SimFx3Sensor::WideTarget, 0x0123, 0x5A);
    EXPECT_EQ(Read({0x02, 0x85, 0x10, 0x01}), 0xA5);
    EXPECT_EQ(Read({0x03, 0x82, 0x01, 0x23, 0x01}), 0x5A);
    EXPECT_FALSE(sensor.IsPowered());
    EXPECT_TRUE(sensor.Writes().empty());
    EXPECT_EQ(sensor.Reads().size(), 5u);
}

// Command 7 is an ordinary command too: a frame of another shape reads nothing.
TEST_F(SimFx3SensorReadTest, ACommandSevenOfAnotherShapeIsNoRead)
{
    const Bytes frames[] = {
        {0x02, 0x05, 0x10, 0x01},   // no read bit
        {0x02, 0x85, 0x10},   // short
        {0x03, 0x81, 0x00, 0x10, 0x01},   // the write target
    };
    for (const Bytes& frame : frames) {
        Bytes command{0x07, 0x00};
        command.insert(command.end(), frame.begin(), frame.end());
        EXPECT_EQ(Send(command), static_cast<int>(command.size()));
    }
    EXPECT_TRUE(rig->Camera().Sensor().Reads().empty());
    EXPECT_EQ(rig->Camera().Commands().size(), 3u);
}
