/*
 * Tests SPI transfers at two levels: the bytes that come back to the caller, and the transactions
 * the simulated board records, with their chunks, last-chunk flags and outgoing data. Init chooses
 * the chip select and clock index for the transfers that follow, so it precedes each Transfer.
 * Slaves are attached to the board by chip select, and a select without one answers zeros.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "sim/usb/ISimSpiSlave.h"
#include "support/usb/Fx2BridgeFixture.h"
#include "support/usb/Fx2Devices.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

// Answers each byte with its position in the transaction, xor 0x5A.
class CountingSlave : public VexaSim::ISimSpiSlave
{
public:
    // Restarting here alone means that the count runs on across the chunks of one transaction.
    void Begin() override { position_ = 0; }
    // Only the low 8 bits are kept, so position 256 answers 0x5A just as position 0 does.
    uint8_t Exchange(uint8_t) override { return static_cast<uint8_t>(position_++ ^ 0x5A); }
    void End() override {}

private:
    int position_ = 0;
};

class Spi : public Fx2BridgeFixture
{
protected:
    std::vector<VexaSim::SimFx2Spi::Transaction> Transactions()
    {
        return board->WithSpi([](VexaSim::SimFx2Spi& s) { return s.Transactions(); });
    }
};

// Values wrap at 256: index 36 gives 253 and index 37 gives 4. Bytes one chunk apart, 48 or 496,
// differ, so a repeated or swapped chunk would show.
WireBytes Pattern(int n)
{
    WireBytes bytes(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 1);
    return bytes;
}

} // namespace

TEST_F(Spi, ChunksFollowTheLinkSpeed)
{
    struct Case
    {
        uint16_t bcdUSB;
        std::vector<int> chunks;
    };
    // Twenty chunks of 48 and one of 40 make 1000 bytes, as do 496 + 496 + 8. Of the three cases
    // only 0x0200 gets the large chunks.
    std::vector<int> fullSpeed(20, 48);
    fullSpeed.push_back(40);
    for (const Case& c : {Case{0x0200, {496, 496, 8}}, Case{0x0110, fullSpeed},
                          Case{0x0210, fullSpeed}}) {
        SCOPED_TRACE(c.bcdUSB);
        // Must come before Fx2Devices, so that the driver is built on the link with this case's
        // version.
        Reconnect(c.bcdUSB);
        Fx2Devices d(Device());
        ASSERT_TRUE(d.spi.Init(false, 4, 1));
        const WireBytes out = Pattern(1000);
        WireBytes in(1000, 0);
        ASSERT_TRUE(d.spi.Transfer(out.data(), in.data(), 1000));

        const auto last = Transactions().back();
        EXPECT_EQ(last.chunks, c.chunks);
        // Only the final chunk carries the flag, and the board then counts the transaction as
        // complete.
        std::vector<int> flags(c.chunks.size(), 0);
        flags.back() = 1;
        EXPECT_EQ(last.lastFlags, flags);
        EXPECT_EQ(last.out, out);
        EXPECT_TRUE(last.complete);
    }
}

TEST_F(Spi, AnswersLandInPlace)
{
    board->WithSpi([](VexaSim::SimFx2Spi& s) { s.Attach(5, std::make_shared<CountingSlave>()); });
    Fx2Devices d(Device());
    ASSERT_TRUE(d.spi.Init(true, 5, 0));
    const WireBytes out = Pattern(700);
    // 700 bytes need more than one chunk, so this also checks where the later ones land. The two
    // extra bytes guard against writing past the end.
    WireBytes in(702, 0xEE);
    ASSERT_TRUE(d.spi.Transfer(out.data(), in.data(), 700));
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(in[static_cast<size_t>(i)], static_cast<uint8_t>(i ^ 0x5A)) << i;
    EXPECT_EQ(in[700], 0xEE);
    EXPECT_EQ(in[701], 0xEE);

    // Without a buffer for the answer the bytes still go out; without out data, zeros do.
    ASSERT_TRUE(d.spi.Transfer(out.data(), nullptr, 10));
    ASSERT_TRUE(d.spi.Transfer(nullptr, in.data(), 10));
    EXPECT_EQ(in[9], static_cast<uint8_t>(9 ^ 0x5A));
    const auto transactions = Transactions();
    ASSERT_EQ(transactions.size(), 3u);
    EXPECT_EQ(transactions[2].out, WireBytes(10, 0));
}

TEST_F(Spi, UnattachedChipSelectAnswersZeros)
{
    Fx2Devices d(Device());
    ASSERT_TRUE(d.spi.Init(false, 6, 0));
    const WireBytes out = Pattern(5);
    WireBytes in(5, 0xEE);
    ASSERT_TRUE(d.spi.Transfer(out.data(), in.data(), 5));
    EXPECT_EQ(in, WireBytes(5, 0));
}

TEST_F(Spi, ClockIndexesGiveTheirCodes)
{
    // Index 6 has no code of its own and gives 0, as index 0 does.
    const int codes[] = {0, 3, 18, 43, 119, 244, 0};
    for (int index = 0; index <= 6; ++index) {
        SCOPED_TRACE(index);
        Fx2Devices d(Device());
        ASSERT_TRUE(d.spi.Init(false, 1, index));
        // Drops whatever Init sent, leaving the single command of the one-byte transfer.
        ClearTraffic();
        unsigned char byte = 0;
        ASSERT_TRUE(d.spi.Transfer(&byte, &byte, 1));
        const auto commands = Commands();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].value, codes[index]);
    }
}

TEST_F(Spi, FailedChunkEndsTheTransfer)
{
    Fx2Devices d(Device());
    ASSERT_TRUE(d.spi.Init(false, 4, 2));
    ClearTraffic();
    // The transfer would need three chunks. The second fails, so two commands are sent, the third
    // is not, and the record keeps just the first 496 bytes.
    board->WithSpi([](VexaSim::SimFx2Spi& s) { s.FailChunk(2); });
    const WireBytes out = Pattern(1000);
    WireBytes in(1000, 0);
    EXPECT_FALSE(d.spi.Transfer(out.data(), in.data(), 1000));
    EXPECT_EQ(Commands().size(), 2u);
    const auto transactions = Transactions();
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_FALSE(transactions[0].complete);
    EXPECT_EQ(transactions[0].chunks, std::vector<int>{496});

    // The device stays usable.
    EXPECT_TRUE(d.spi.Transfer(out.data(), in.data(), 8));
}

TEST_F(Spi, ReinitSelectsAnotherSlave)
{
    Fx2Devices d(Device());
    ASSERT_TRUE(d.spi.Init(false, 2, 0));
    ASSERT_TRUE(d.spi.Init(false, 1, 0));
    unsigned char byte = 0x11;
    ASSERT_TRUE(d.spi.Transfer(&byte, &byte, 1));
    const auto transactions = Transactions();
    // Neither Init starts a transaction; the only one comes from Transfer and uses the later chip
    // select.
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0].chipSelect, 1);
    EXPECT_EQ(board->WithPorts([](VexaSim::SimFx2Ports& p) { return p.Latch(0); }), 0xC0);
}
