/*
 * Checks ParDevice from both ends: the bytes and result its caller sees, and the USB transfers and
 * GPIF state the simulated board records. A test first sends a mode block with Init or
 * InitUsingArray, which makes the device ready, then moves words with Out or In. Out writes to
 * endpoint 0x02 and then commits by command; In sends a command and then reads the words and a
 * status byte from 0x88. ClearTraffic separates the setup from the transfers under test.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/fx2/ParModes.h"
#include "device/usb/BulkReadLimit.h"
#include "support/usb/Fx2BridgeFixture.h"
#include "support/common/RecordingLog.h"
#include "support/usb/Fx2Devices.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

class ParallelBus : public Fx2BridgeFixture
{
protected:
    // Gives the mode blocks in the order the board received them, so a block the driver skipped as
    // already in force does not appear.
    std::vector<WireBytes> Modes()
    {
        return board->WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Modes(); });
    }
    void QueueWords(const std::vector<uint16_t>& words)
    {
        board->WithGpif([&](VexaSim::SimFx2Gpif& g) { g.QueueWords(words); });
    }
};

// The length comes back through the pointer. A type without a block gives null and length 0, which
// makes an empty result here.
WireBytes Named(ParModeInitDataType type)
{
    int length = 0;
    const unsigned char* data = ParModes::App.GetInitData(type, &length);
    return WireBytes(data, data + length);
}

WireBytes Listed(int index)
{
    int length = 0;
    const unsigned char* data = ParModes::App.GetListData(index, &length);
    return WireBytes(data, data + length);
}

} // namespace

TEST_F(ParallelBus, NamedBlocksAreSentOnceUntilAnotherIsNeeded)
{
    ParDevice par(Device());
    EXPECT_TRUE(par.InitUsingArray(ParModeInitDataType::Init));
    EXPECT_TRUE(par.InitUsingArray(ParModeInitDataType::Init));  // cached: no traffic
    EXPECT_TRUE(par.InitUsingArray(ParModeInitDataType::InitQFast));
    EXPECT_TRUE(par.InitUsingArray(ParModeInitDataType::InitQSlow));
    EXPECT_TRUE(par.InitUsingArray(ParModeInitDataType::InitQSlow));

    const std::vector<WireBytes> expected = {Named(ParModeInitDataType::Init),
                                         Named(ParModeInitDataType::InitQFast),
                                         Named(ParModeInitDataType::InitQSlow)};
    EXPECT_EQ(Modes(), expected);
    // Five calls make three commands: each repeat of the block in force costs none.
    EXPECT_EQ(Commands().size(), 3u);
}

TEST_F(ParallelBus, AFailedNamedBlockIsSentAgainNextTime)
{
    ParDevice par(Device());
    // The failed block must not be remembered as the one in force, or the retry below would be
    // skipped as cached.
    bridge->FailWrites(1, LIBUSB_ERROR_PIPE);
    EXPECT_FALSE(par.InitUsingArray(ParModeInitDataType::InitQFast));
    // Not ready yet: a failed block makes nothing usable.
    unsigned char word[2];
    // Empties the record so that the check after In sees only what In itself sends, which must be
    // nothing.
    ClearTraffic();
    EXPECT_FALSE(par.In(word, 1));
    EXPECT_TRUE(Transfers().empty());

    EXPECT_TRUE(par.InitUsingArray(ParModeInitDataType::InitQFast));
    // One entry, not two: the failed attempt never reached the GPIF.
    EXPECT_EQ(Modes(), std::vector<WireBytes>{Named(ParModeInitDataType::InitQFast)});
}

TEST_F(ParallelBus, ListBlocksHaveTheirLengthsAndForgetTheNamedBlockInForce)
{
    ParDevice par(Device());
    // Indexes 0 to 3 give blocks of 172 bytes and 4 to 9 blocks of 152. Each call here sends its
    // block.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(par.Init(i));
    const std::vector<WireBytes> modes = Modes();
    ASSERT_EQ(modes.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(modes[static_cast<size_t>(i)].size(), i < 4 ? 172u : 152u);
        EXPECT_EQ(modes[static_cast<size_t>(i)], Listed(i));
    }

    // A list block replaces the named one on the bridge, so the named one goes again.
    ASSERT_TRUE(par.InitUsingArray(ParModeInitDataType::Init));
    // Without this step the next Init block would count as cached. After it, the first call sends
    // one command and the second adds none, so the count stays at 1.
    ASSERT_TRUE(par.Init(1));
    ClearTraffic();
    EXPECT_TRUE(par.InitUsingArray(ParModeInitDataType::Init));
    EXPECT_EQ(Commands().size(), 1u);
    EXPECT_TRUE(par.InitUsingArray(ParModeInitDataType::Init));
    EXPECT_EQ(Commands().size(), 1u);
}

TEST_F(ParallelBus, WordsOutAreOneFrameCommittedAfterTheWrite)
{
    ParDevice par(Device());
    ASSERT_TRUE(par.Init(4));
    ClearTraffic();
    // The count passed to Out is in words, so 3 means these 6 bytes. Each word travels low byte
    // first: 0x34, 0x12 arrives as 0x1234.
    const unsigned char bytes[] = {0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A};
    EXPECT_TRUE(par.Out(bytes, 3, true));

    const auto writes = Transfers(0x02);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].length, 6);
    EXPECT_EQ(writes[0].timeout, 10000u);
    const auto frames = board->WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Frames(); });
    EXPECT_EQ(frames, (std::vector<std::vector<uint16_t>>{{0x1234, 0x5678, 0x9ABC}}));
    // The commit follows the write.
    const auto all = Transfers();
    ASSERT_EQ(all.size(), 3u);  // 0x02, 0x04, 0x86
    EXPECT_EQ(all[0].endpoint, 0x02);
    EXPECT_EQ(all[1].endpoint, 0x04);

    // A failed write commits nothing.
    ClearTraffic();
    {
        // The fault matches endpoint 0x02 alone, so commands could still get through. Finding none
        // shows that Out stops after its failed write.
        VexaSim::SimFault fault;
        fault.match.kind = VexaSim::SimCallKind::BulkTransfer;
        fault.match.endpoint = 0x02;
        fault.code = LIBUSB_ERROR_PIPE;
        bus.InjectFault(fault);
    }
    EXPECT_FALSE(par.Out(bytes, 3, true));
    EXPECT_TRUE(Commands().empty());
}

TEST_F(ParallelBus, InReadsTheWordsAndTheStatusByte)
{
    RecordingLog log;
    ParDevice par(Device());
    ASSERT_TRUE(par.Init(4));
    ClearTraffic();

    QueueWords({0x1111, 0x2222, 0x3333});
    // Two bytes more than the three words need. They must keep 0xEE, which proves that the status
    // byte is not passed on to the caller.
    unsigned char words[8];
    std::memset(words, 0xEE, sizeof words);
    EXPECT_TRUE(par.In(words, 3));
    EXPECT_EQ(Hex(WireBytes(words, words + 8)),
              Hex({0x11, 0x11, 0x22, 0x22, 0x33, 0x33, 0xEE, 0xEE}));
    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].value, 0);
    // The command asks for 6 bytes, the three words, while the read takes 7 because the status
    // byte follows them.
    EXPECT_EQ(commands[0].value2, 6);
    const auto reads = Transfers(0x88);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].length, 7);
    EXPECT_TRUE(log.Contains("ParDeviceLibUSB::In - OK!!"));

    // A fault status: false, but the words are there.
    log.Clear();
    QueueWords({0x4444, 0x5555, 0x6666});
    // A nonzero status turns the result to false but does not hold back the data, so a caller can
    // find new words in its buffer after a failure.
    board->WithGpif([](VexaSim::SimFx2Gpif& g) { g.SetNextStatus(2); });
    EXPECT_FALSE(par.In(words, 3));
    EXPECT_EQ(Hex(WireBytes(words, words + 6)), Hex({0x44, 0x44, 0x55, 0x55, 0x66, 0x66}));
    EXPECT_TRUE(log.Contains("ParDeviceLibUSB::In - Not OK!!"));

    // Fewer words than asked: what came, zeros, and status 1.
    log.Clear();
    // One word is queued for three asked: the remaining four bytes arrive as zeros, and old buffer
    // contents do not survive.
    QueueWords({0x7777});
    EXPECT_FALSE(par.In(words, 3));
    EXPECT_EQ(Hex(WireBytes(words, words + 6)), Hex({0x77, 0x77, 0x00, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(log.Contains("ParDeviceLibUSB::In - Not OK!!"));
}

TEST_F(ParallelBus, FailedRequestOrReadCopiesNothing)
{
    RecordingLog log;
    ParDevice par(Device());
    ASSERT_TRUE(par.Init(4));
    unsigned char words[4];

    // The request itself fails, so In gives up before it reads from 0x88.
    bridge->FailWrites(1, LIBUSB_ERROR_IO);
    std::memset(words, 0xEE, sizeof words);
    EXPECT_FALSE(par.In(words, 2));
    EXPECT_TRUE(log.Contains("ParDeviceLibUSB::In - Bulk Transfer Failed!"));
    EXPECT_TRUE(Transfers(0x88).empty());

    // The read breaks off after 3 bytes: nothing reaches the caller.
    log.Clear();
    QueueWords({0x1234, 0x5678});
    VexaSim::SimFault fault;
    fault.match.kind = VexaSim::SimCallKind::BulkTransfer;
    fault.match.endpoint = 0x88;
    // Two words and the status make 5 bytes. Although the first word arrived whole within these 3,
    // the caller's buffer keeps the 0xEE set above.
    fault.moved = 3;
    fault.code = LIBUSB_ERROR_TIMEOUT;
    bus.InjectFault(fault);
    EXPECT_FALSE(par.In(words, 2));
    EXPECT_EQ(Hex(WireBytes(words, words + 4)), Hex({0xEE, 0xEE, 0xEE, 0xEE}));
    EXPECT_TRUE(log.Contains("ParDeviceLibUSB::In - BulkRead Failed!"));
    // The board was asked for bytes that were never fetched, so the test declares this violation
    // as expected.
    ExpectViolation("parallel-bus bytes asked for and not read");
}

TEST_F(ParallelBus, StoredTimeOutChoosesTheReadTimeOut)
{
    ParDevice par(Device());
    ASSERT_TRUE(par.Init(4));
    unsigned char word[2];
    // A stored value above 9000 selects 70000 and the others 10000, with 9000 and 9001 on either
    // side of the limit. Going back to 500 shows that the long time-out does not stick.
    for (auto [stored, expected] : {std::pair{9000, 10000u}, std::pair{9001, 70000u},
                                    std::pair{500, 10000u}}) {
        SCOPED_TRACE(stored);
        ASSERT_TRUE(par.SetTimeout(static_cast<unsigned short>(stored)));
        EXPECT_EQ(board->WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Timeout(); }), stored);
        ClearTraffic();
        QueueWords({1});
        EXPECT_TRUE(par.In(word, 1));
        const auto reads = Transfers(0x88);
        ASSERT_EQ(reads.size(), 1u);
        EXPECT_EQ(reads[0].timeout, expected);
    }
}

TEST_F(ParallelBus, ImageLargerThanTheTransferCapArrivesWhole)
{
    constexpr unsigned int kWords = 8388608;  // 16 MiB, one byte more with the status
    bus.SetBulkTransferCap(1024 * 1024);
    // The limit is shared state outside the fixture, so the earlier value is kept and put back
    // once In has returned.
    const int previous = BulkReadLimit::Get();
    BulkReadLimit::Set(1024 * 1024);

    std::vector<uint16_t> pattern(kWords);
    // The product wraps at 32 bits and its upper half is kept: 1 gives 0x9E37, 2 gives 0x3C6E.
    // Neighbouring words differ widely, so a chunk placed wrongly would show.
    for (unsigned int i = 0; i < kWords; ++i)
        pattern[i] = static_cast<uint16_t>(i * 2654435761u >> 16);
    QueueWords(pattern);

    ParDevice par(Device());
    ASSERT_TRUE(par.Init(4));
    std::vector<uint16_t> image(kWords, 0);
    const bool ok = par.In(reinterpret_cast<unsigned char*>(image.data()), kWords);
    BulkReadLimit::Set(previous);

    EXPECT_TRUE(ok);
    EXPECT_TRUE(image == pattern);
    // 16777217 bytes in reads of at most 1048576 take at least 17 reads, the status byte being the
    // one that no longer fits into 16.
    for (const auto& read : Transfers(0x88))
        EXPECT_LE(read.length, 1024 * 1024);
}
