/*
 * Tests a command unit that sends through one object and reads through another, against a
 * simulated board. Most tests queue the words the board will answer with, make a call and compare
 * the answer, the port writes, the read requests and the waits. Waits are recorded as numbers, so
 * their length and order can be checked exactly. The last test runs two threads to show that a
 * send and its read form one exchange that no other caller can enter.
 */
#include <chrono>
#include <string>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "device/fx2/CommandDevice.h"
#include "device/fx2/DeviceReaderStandard.h"
#include "platform/PlatformSleep.h"
#include "support/usb/Fx2VymFixture.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

class CommandUnit : public Fx2VymFixture
{
protected:
    void SetUp() override
    {
        Fx2VymFixture::SetUp();
        reader = std::make_unique<DeviceReaderStandard>(sender.get(), &camera, &devices->par);
        unit = std::make_unique<CommandDevice>(sender.get(), reader.get());
        // Installed after the rest is built, so set-up adds nothing to the recorded waits.
        // TearDown takes things away in the opposite order, the unit before the reader it points
        // to.
        sleeps = std::make_unique<Platform::ScopedSleepRecorder>();
    }
    void TearDown() override
    {
        sleeps.reset();
        unit.reset();
        reader.reset();
        Fx2VymFixture::TearDown();
    }

    size_t NmrRequests() { return Requests().size(); }
    std::vector<int> Sleeps() const { return sleeps->Sleeps(); }

    std::unique_ptr<DeviceReaderStandard> reader;
    std::unique_ptr<CommandDevice> unit;
    std::unique_ptr<Platform::ScopedSleepRecorder> sleeps;
};

} // namespace

TEST_F(CommandUnit, SendWaitAndReadWithTheirWaits)
{
    // Each queued word yields one answer byte.
    QueueWords({0x41, 0x42});
    unsigned char answer[2] = {};
    EXPECT_TRUE(unit->SendCommandRead(0x21, answer, 2, 25));
    EXPECT_EQ(Hex(WireBytes(answer, answer + 2)), Hex({0x41, 0x42}));
    EXPECT_EQ(Sleeps(), std::vector<int>{25});

    sleeps->Clear();
    QueueWords({0x43});
    char text[1] = {};
    EXPECT_TRUE(unit->SendCommandRead(0x21, text, 1, -1));
    EXPECT_EQ(text[0], 0x43);
    EXPECT_TRUE(Sleeps().empty());  // -1: no wait at all

    QueueWords({0x44, 0x45, 0x46});
    unsigned char three[3];
    EXPECT_TRUE(unit->SendCommandWordRead(0x22, 0x0102, three, 3, -1));
    // The queue was emptied by the call before, so the same command now fails for want of an
    // answer.
    EXPECT_FALSE(unit->SendCommandWordRead(0x22, 0x0102, three, 3, -1));  // nothing came

    QueueWords({0x47, 0x48});
    int count = 0;
    EXPECT_TRUE(unit->SendCommandReadUSB(0x23, answer, 2, &count, -1));
    EXPECT_EQ(count, 2);

    const size_t writes = PortWrites();
    QueueWords({0x49});
    EXPECT_TRUE(unit->ReadResponse(answer, 1));
    EXPECT_EQ(answer[0], 0x49);
    // Reading a response sends no command, so the number of port writes must not move.
    EXPECT_EQ(PortWrites(), writes);
}

TEST_F(CommandUnit, AnswerIsReadEvenWhenTheSendFailedButNotForRawReads)
{
    bridge->FailWrites(10, LIBUSB_ERROR_PIPE);
    QueueWords({0x51, 0x52});
    unsigned char answer[2] = {};
    // The failed send is reported to the camera as one error, but the result follows the read,
    // which finds both queued bytes.
    EXPECT_TRUE(unit->SendCommandRead(0x21, answer, 2, 5));
    EXPECT_EQ(camera.errors, std::vector<int>{1});

    bridge->FailWrites(10, LIBUSB_ERROR_PIPE);
    // The first byte is the number of bytes that follow, here 2.
    const unsigned char raw[] = {2, 0xAA, 0xBB};
    const size_t requests = NmrRequests();
    sleeps->Clear();
    EXPECT_FALSE(unit->SendCommandRawRead(0x24, raw, answer, 2, 5));
    EXPECT_EQ(NmrRequests(), requests);
    // Round brackets: ten entries of 10, not a list of two. A read after the failed send would
    // have added a wait of 5.
    EXPECT_EQ(Sleeps(), std::vector<int>(10, 10));  // the sender's pauses, no wait of 5
}

TEST_F(CommandUnit, WordsAreLittleEndianAndTheSecondNeedsTheFirst)
{
    QueueWords({0x34, 0x12});
    int word = 0;
    EXPECT_TRUE(unit->SendCommandReadWord(0x25, &word, 7));
    EXPECT_EQ(word, 0x1234);

    sleeps->Clear();
    QueueWords({0x34, 0x12, 0x78, 0x56});
    int first = 0;
    int second = 0;
    EXPECT_TRUE(unit->SendCommandReadTwoWords(0x26, &first, &second, 7));
    EXPECT_EQ(first, 0x1234);
    EXPECT_EQ(second, 0x5678);
    // One wait before each of the two words, not one for both.
    EXPECT_EQ(Sleeps(), (std::vector<int>{7, 7}));

    // A short first answer: false, without the second wait and read.
    sleeps->Clear();
    const size_t requests = NmrRequests();
    EXPECT_FALSE(unit->SendCommandReadTwoWords(0x26, &first, &second, 7));
    EXPECT_EQ(NmrRequests(), requests + 1);
    EXPECT_EQ(Sleeps(), std::vector<int>{7});
}

TEST_F(CommandUnit, BytePollComparesLittleEndianAnswers)
{
    struct Row
    {
        const char* name;
        uint32_t expected;
        int tries;
        int n;
        std::vector<uint16_t> answers;
        bool result;
        size_t reads;
        std::vector<int> sleeps;
    };
    // The command goes out once per row, even with no tries, and only the read is repeated. In the
    // second row the answers are 7, 8 and then bytes 2, 1, which make 0x0102 on try 3. A wait of 9
    // follows each miss, the last one included, so two misses give two waits, and a match adds
    // none.
    const std::vector<Row> rows = {
        {"no tries", 0x0102, 0, 2, {}, false, 0, {}},
        {"match at try 3", 0x0102, 5, 2, {7, 0, 8, 0, 2, 1}, true, 3, {9, 9}},
        {"four bytes", 0x04030201, 1, 4, {1, 2, 3, 4}, true, 1, {}},
        {"never", 0x0102, 2, 2, {7, 0, 8, 0}, false, 2, {9, 9}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QueueWords(row.answers);
        const size_t writes = PortWrites();
        const size_t requests = NmrRequests();
        sleeps->Clear();
        EXPECT_EQ(unit->SendCommandBytePoll(0x27, 0x03, row.expected, row.tries, row.n, 9),
                  row.result);
        EXPECT_EQ(PortWrites(), writes + 1);
        EXPECT_EQ(NmrRequests(), requests + row.reads);
        EXPECT_EQ(Sleeps(), row.sleeps);
    }

    ClearTraffic();
    // Five bytes are more than the 32-bit expected value can hold. The call is refused before
    // anything is sent.
    EXPECT_FALSE(unit->SendCommandBytePoll(0x27, 0x03, 0, 3, 5, 9));
    EXPECT_TRUE(Transfers().empty());
}

TEST_F(CommandUnit, ForwardsTheOtherSends)
{
    const unsigned char raw[] = {1, 0x99};
    const unsigned char exchange[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(unit->SendCommand(0x01));
    EXPECT_TRUE(unit->SendCommandByte(0x02, 0x03));
    EXPECT_TRUE(unit->SendCommandWord(0x04, 0x0506));
    EXPECT_TRUE(unit->SendCommandWordSwap(0x07, 0x0809));
    EXPECT_TRUE(unit->SendCommandInt(0x0A, 0x0B0C0D0E));
    EXPECT_TRUE(unit->SendCommandRaw(0x0F, raw));
    // Takes no data of its own and sends the frame of the raw send before it again, hence 0x0F,
    // 0x99 twice below. The count byte in front of the raw data is not sent.
    EXPECT_TRUE(unit->SendCommandBuffer());
    EXPECT_TRUE(unit->SendSerialExchange(0x10, exchange));

    const auto writes = board->WithI2C([](VexaSim::SimFx2I2C& i) { return i.PortWrites(); });
    std::vector<std::string> frames;
    for (const auto& w : writes)
        frames.push_back(Hex(WireBytes(w.data.begin() + 3, w.data.end())));  // after "Vym"
    // Words and ints go out low byte first, so 0x0506 becomes 06 05. The swap variant sends the
    // high byte first: 08 09.
    EXPECT_EQ(frames, (std::vector<std::string>{
                          Hex({0x01}), Hex({0x02, 0x03}), Hex({0x04, 0x06, 0x05}),
                          Hex({0x07, 0x08, 0x09}), Hex({0x0A, 0x0E, 0x0D, 0x0C, 0x0B}),
                          Hex({0x0F, 0x99}), Hex({0x0F, 0x99}),
                          Hex({0x10, 1, 2, 3, 4, 5, 6, 7, 8})}));
}

TEST_F(CommandUnit, AnotherCallerWaitsForTheWholeExchange)
{
    QueueWords({0x61, 0x62});
    std::promise<void> waiting;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    std::thread first([&] {
        bool first_sleep = true;
        // The hook runs inside the wait between send and read and blocks there until released. It
        // acts on the first wait alone, because setting a promise a second time throws.
        Platform::ScopedSleepRecorder held([&](int) {
            if (!first_sleep)
                return;
            first_sleep = false;
            waiting.set_value();
            released.wait();
        });
        unsigned char answer[2];
        EXPECT_TRUE(unit->SendCommandRead(0x31, answer, 2, 5));
    });
    waiting.get_future().wait();  // the first caller is between its send and its read

    std::promise<void> secondDone;
    std::future<void> secondFinished = secondDone.get_future();
    std::thread second([&] {
        EXPECT_TRUE(unit->SendCommand(0x32));
        secondDone.set_value();
    });
    // It cannot get through while the first one holds the device (a short look that can only
    // miss an early send, never fail a correct device).
    EXPECT_EQ(secondFinished.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // The one write is the first caller's command; the second caller's has not reached the port.
    EXPECT_EQ(PortWrites(), 1u);

    // Both threads are joined before the traffic is read, so the list is complete and no longer
    // changing.
    release.set_value();
    first.join();
    second.join();

    std::vector<int> endpoints;
    for (const auto& call : Transfers())
        endpoints.push_back(call.endpoint);
    // send, its reply, read request, read; only then the second caller's send and reply.
    EXPECT_EQ(endpoints, (std::vector<int>{0x04, 0x86, 0x04, 0x88, 0x04, 0x86}));
}
