/*
 * Checks how the device readers fetch an answer over the parallel bus and turn its 16-bit words
 * into the caller's bytes. ReadUSB returns success and hands the count back through a pointer;
 * GetResponse returns the count itself, or 0xFFFFFFFF on failure. The readers work with the
 * fixture's sender, camera and parallel device, so the frame the sender still holds decides
 * whether a failed read can be tried again. Words have to be queued on the simulated board before
 * a read that is meant to succeed.
 */
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/fx2/DeviceReaderStandard.h"
#include "device/fx2/DeviceReaderZelk.h"
#include "platform/PlatformSleep.h"
#include "support/common/RecordingLog.h"
#include "support/usb/Fx2VymFixture.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

class Reader : public Fx2VymFixture
{
};

} // namespace

// Nothing is queued at first, so the first read fails. The reader then has the camera recover,
// pauses for 500, has the sender repeat the frame it holds, and reads again. That makes two port
// writes and two read requests.
TEST_F(Reader, ShortAnswerWithAFrameHeldIsAskedForAgain)
{
    ASSERT_TRUE(sender->SendCommand(0x21));
    DeviceReaderStandard reader(sender.get(), &camera, &devices->par);
    camera.defaultAnswer = true;
    // The camera's recovery brings the answer back.
    camera.onRecover = [this] { QueueWords({0x0A, 0x0B, 0x0C}); };
    RecordingLog log;
    Platform::ScopedSleepRecorder sleeps;

    unsigned char answer[3] = {};
    int count = 0;
    EXPECT_TRUE(reader.ReadUSB(answer, 3, &count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Hex(WireBytes(answer, answer + 3)), Hex({0x0A, 0x0B, 0x0C}));
    // The reader asks for recovery with false, where the sender's own recovery after failed writes
    // passes true.
    EXPECT_EQ(camera.recoveries, std::vector<bool>{false});
    EXPECT_EQ(PortWrites(), 2u);  // the frame, and the same frame again
    EXPECT_EQ(sleeps.Sleeps(), std::vector<int>{500});
    EXPECT_EQ(Requests().size(), 2u);
    EXPECT_TRUE(log.Contains("*** DeviceReaderBase::ReadUSB - FAILED!!!"));
}

// A second try needs both a held frame and a granted recovery. Without a frame the camera is not
// even asked; with a refused recovery it is asked once, and nothing is sent or waited for.
TEST_F(Reader, NoFrameOrNoRecoveryMeansNoSecondTry)
{
    struct Row
    {
        const char* name;
        bool clearFrame;
        bool recovery;
        std::vector<bool> recoveries;
    };
    for (const Row& row : {Row{"frame cleared", true, true, {}},
                           Row{"recovery refused", false, false, {false}}}) {
        SCOPED_TRACE(row.name);
        // The camera belongs to the fixture, so its record would otherwise add up over the rows.
        camera.recoveries.clear();
        camera.defaultAnswer = row.recovery;
        ASSERT_TRUE(sender->SendCommand(0x21));
        if (row.clearFrame)
            sender->ClearBuffer();
        DeviceReaderStandard reader(sender.get(), &camera, &devices->par);
        // Taken after SendCommand, so that only a repeated frame would raise the count.
        const size_t writes = PortWrites();
        RecordingLog log;
        Platform::ScopedSleepRecorder sleeps;

        unsigned char answer[3];
        EXPECT_EQ(reader.GetResponse(answer, 3), 0xFFFFFFFFu);
        EXPECT_EQ(camera.recoveries, row.recoveries);
        EXPECT_EQ(PortWrites(), writes);
        EXPECT_TRUE(sleeps.Sleeps().empty());
    }
}

// One word is fetched per byte, so 3 bytes ask for 6 and the high bytes AA, BB and CC are dropped.
// The fourth byte of the buffer is a guard that must stay 0xEE.
TEST_F(Reader, StandardAnswersUseTheLowByteOfEachWord)
{
    DeviceReaderStandard reader(sender.get(), &camera, &devices->par);
    QueueWords({0xAA11, 0xBB22, 0xCC33});
    unsigned char answer[4] = {0, 0, 0, 0xEE};
    EXPECT_EQ(reader.GetResponse(answer, 3), 3u);
    EXPECT_EQ(Hex(WireBytes(answer, answer + 4)), Hex({0x11, 0x22, 0x33, 0xEE}));
    EXPECT_EQ(Requests(), std::vector<uint32_t>{6});
}

// Two bytes share a word here, so 3 bytes ask for 4. The spare byte 0x44 arrives but must not
// reach the caller, whose guard byte stays 0xEE.
TEST_F(Reader, ZelkAnswersArePackedAndNeverOverrunTheBuffer)
{
    DeviceReaderZelk reader(sender.get(), &camera, &devices->par);
    QueueWords({0x2211, 0x4433});
    unsigned char answer[4] = {0, 0, 0, 0xEE};
    int count = 0;
    EXPECT_TRUE(reader.ReadUSB(answer, 3, &count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(Hex(WireBytes(answer, answer + 4)), Hex({0x11, 0x22, 0x33, 0xEE}));
    EXPECT_EQ(Requests(), std::vector<uint32_t>{4});

    RecordingLog log;
    // The two queued words have been used up, so this read finds nothing.
    EXPECT_EQ(reader.GetResponse(answer, 2), 0xFFFFFFFFu);
    EXPECT_TRUE(log.Contains("DeviceReaderZelk::DevRead - Failed!!"));
}

// The bus moves whole words: an even count is exactly count / 2 words, an odd one a word
// more; the caller gets exactly the bytes it asked for, low byte of each word first.
TEST_F(Reader, ZelkAsksForExactlyTheWordsOfEachCount)
{
    DeviceReaderZelk reader(sender.get(), &camera, &devices->par);
    struct Row
    {
        int count;
        uint32_t bytesAsked;
    };
    const Row rows[] = {{1, 2}, {2, 2}, {3, 4}, {4, 4}, {6, 6}, {7, 8}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.count);
        // For a count of 3 these are 0x0201 and 0x0403; the caller gets 1, 2, 3 and the 4 is
        // dropped.
        std::vector<uint16_t> words;
        for (uint32_t i = 0; i < row.bytesAsked / 2; ++i)
            words.push_back(static_cast<uint16_t>(0x0201 + 0x0202 * i));   // bytes 1, 2, 3, ...
        QueueWords(words);
        // One byte longer than the count, so that the spare byte of an odd count would be caught
        // if it were written.
        std::vector<unsigned char> answer(static_cast<size_t>(row.count) + 1, 0xEE);
        int count = 0;
        ASSERT_TRUE(reader.ReadUSB(answer.data(), row.count, &count));
        EXPECT_EQ(count, row.count);
        ASSERT_FALSE(Requests().empty());
        EXPECT_EQ(Requests().back(), row.bytesAsked);
        for (int i = 0; i < row.count; ++i)
            EXPECT_EQ(answer[static_cast<size_t>(i)], i + 1) << i;
        EXPECT_EQ(answer.back(), 0xEE) << "written past the count";
    }
}

TEST_F(Reader, ZeroBytesIsLogged)
{
    DeviceReaderStandard reader(sender.get(), &camera, &devices->par);
    RecordingLog log;
    // A value no read would produce, so the 0 checked below must have been written by the call.
    int count = -5;
    EXPECT_FALSE(reader.ReadUSB(nullptr, 0, &count));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(log.Contains("*** DeviceReaderBase::ReadUSB - NO BYTES!!"));

    // A negative count is refused before any traffic.
    ClearTraffic();
    EXPECT_FALSE(reader.ReadUSB(nullptr, -1, &count));
    EXPECT_EQ(count, -1);
    EXPECT_TRUE(Transfers().empty());
}
