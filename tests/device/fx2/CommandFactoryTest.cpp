/*
 * Runs the two factories with the same camera type and checks that the sender and the reader they
 * return suit each other. For each row a command goes out on a simulated FX2 board and its bytes
 * are compared, then a 3-byte answer is read and the size of the request is compared. The sender
 * must exist first, because the reader is given its raw pointer. Only type 3 sends over the
 * parallel bus; the other rows send over I2C but still take their answer from the parallel bus.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/fx2/CommandSenderFactory.h"
#include "device/fx2/DeviceReaderFactory.h"
#include "device/fx2/ICommandSender.h"
#include "device/fx2/IDeviceReader.h"
#include "support/usb/Fx2BridgeFixture.h"
#include "support/usb/Fx2Devices.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

class Factories : public Fx2BridgeFixture
{
};

} // namespace

TEST_F(Factories, EachFamilyGetsItsPairing)
{
    struct Row
    {
        int type;
        bool parallel;          // the frame travels on the parallel bus
        WireBytes frame;            // SendCommand(0x21) as it arrives
        // 6 when each answer byte takes a 16-bit word of its own; 4 when bytes are packed two to a
        // word and 3 is rounded up.
        uint32_t requestBytes;  // what a 3-byte answer asks of the parallel bus
    };
    const std::vector<Row> rows = {
        {0, false, {0x56, 0x79, 0x6D, 0x21}, 6},
        {1, false, {0x56, 0x79, 0x6D, 0x21}, 6},
        {3, true, {0x43, 0x00, 0x4D, 0x00, 0x44, 0x00, 0x21, 0x00}, 4},
        {4, false, {0x56, 0x79, 0x6D, 0x21}, 6},
        {5, false, {0x21}, 6},
        {7, false, {0x21}, 6},
        {8, false, {0x43, 0x4D, 0x44, 0x21, 0x00}, 6},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.type);
        Fx2Devices d(Device());
        // The parallel bus refuses reads until a block has been loaded, so GetResponse below
        // depends on this.
        ASSERT_TRUE(d.par.Init(4));
        const auto type = static_cast<VexaCameraType>(row.type);
        std::unique_ptr<ICommandSender> sender(
            CommandSenderFactory::Create(nullptr, &d.i2c, &d.par, &d.fx2, type));
        std::unique_ptr<IDeviceReader> reader(
            DeviceReaderFactory::Create(type, sender.get(), nullptr, &d.par));

        // The board keeps the traffic of earlier rows, so new writes and frames are counted from
        // here.
        const size_t writesBefore =
            board->WithI2C([](VexaSim::SimFx2I2C& i) { return i.PortWrites().size(); });
        const size_t framesBefore =
            board->WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Frames().size(); });
        ASSERT_TRUE(sender->SendCommand(0x21));

        if (row.parallel) {
            const auto frames =
                board->WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Frames(); });
            ASSERT_EQ(frames.size(), framesBefore + 1);
            WireBytes bytes;
            // Low byte first: word 0x0043 becomes 43 00, as the row spells it.
            for (uint16_t w : frames.back()) {
                bytes.push_back(static_cast<uint8_t>(w & 0xFF));
                bytes.push_back(static_cast<uint8_t>(w >> 8));
            }
            EXPECT_EQ(Hex(bytes), Hex(row.frame));
        } else {
            const auto writes =
                board->WithI2C([](VexaSim::SimFx2I2C& i) { return i.PortWrites(); });
            ASSERT_EQ(writes.size(), writesBefore + 1);
            EXPECT_EQ(Hex(writes.back().data), Hex(row.frame));
        }

        board->WithGpif([&](VexaSim::SimFx2Gpif& g) {
            g.QueueWords(std::vector<uint16_t>(row.requestBytes / 2, 0x0101));
        });
        unsigned char answer[4];
        EXPECT_EQ(reader->GetResponse(answer, 3), 3u);
        EXPECT_EQ(board->WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Requests().back(); }),
                  row.requestBytes);
    }
}
