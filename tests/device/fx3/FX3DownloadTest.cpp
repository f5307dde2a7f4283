/*
 * Exercises the image side of FX3Device against a scripted bulk stream. DownloadPixels gives up
 * after repeated empty reads and reports what arrived, ReadPixels goes on until the frame is whole
 * or the read is cancelled, and FlushImageData discards stale bytes. A script decides what
 * successive bulk reads yield, and sleeps are recorded on the thread that makes them. The threaded
 * tests stop the transfer at a gate or in a sleep hook, start a second call there, and use the
 * sequence numbers of the bus trace to prove which call waited for which.
 */
#include <algorithm>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/usb/SimFx3DeviceFixture.h"
#include "device/usb/BulkReadLimit.h"
#include "platform/PlatformSleep.h"

using namespace VexaCore;
using Platform::ScopedSleepRecorder;
using Stream = VexaSim::SimFx3Stream;
using VexaSim::SimCall;
using VexaSim::SimCallKind;
using VexaSim::SimCallMatch;
using VexaTest::AsBytes;
using VexaTest::WireBytes;
using VexaTest::Frame;
using FX3DeviceTest = VexaTest::SimFx3DeviceFixture;

namespace {

using namespace std::chrono_literals;

// Limits waits for things that must happen. A passing run ends such a wait early, so a large value
// costs nothing.
constexpr auto Generous = 10s;
constexpr auto Briefly = 50ms;   // absence only: a longer wait could only weaken the test

// Counts the lines that contain the text, not its occurrences, so a row can leave out parts that
// vary, such as measured times.
int CountLines(const std::vector<std::string>& lines, const std::string& text)
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(text) != std::string::npos;
    }));
}

// Restores the process-wide bulk-read limit.
struct LimitGuard
{
    // The limit is saved on construction, so a guard must exist before the first Set in a test.
    // Its destructor also runs when an ASSERT leaves the test early.
    int saved = BulkReadLimit::Get();
    ~LimitGuard() { BulkReadLimit::Set(saved); }
};

// A one-shot signal with a bounded wait.
struct Signal
{
    // Must stay declared before the future, which is initialised from it.
    std::promise<void> promise;
    // Shared, so that it can be waited on repeatedly and by more than one thread.
    std::shared_future<void> future = promise.get_future().share();
    // May be called once per object: a second set_value throws.
    void Raise() { promise.set_value(); }
    bool WaitFor(std::chrono::milliseconds limit) const
    {
        return future.wait_for(limit) == std::future_status::ready;
    }
};

// Selects calls by kind alone; the other fields of the match keep their defaults.
SimCallMatch Kind(SimCallKind kind)
{
    SimCallMatch match;
    match.kind = kind;
    return match;
}

} // namespace

TEST_F(FX3DeviceTest, DownloadPixelsFollowsTheStream)
{
    constexpr int Pixels = 4096;
    // A pixel has two bytes, so 4096 pixels make a frame of 8192 bytes.
    constexpr int Total = 2 * Pixels;
    // Each text in lines must occur in exactly one log line and each text in absent in none. The
    // sleeps are in milliseconds, in order.
    struct Row
    {
        const char* name;
        std::vector<Stream::Step> script;
        int pixels;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
        int finishedEarly;
        std::vector<int> sleeps;
    };
    // Empty reads are counted over the whole download, and data does not reset the count. With
    // 1000 bytes first, it takes six time-outs to end, with a 1 ms pause after each of the first
    // five. With six time-outs before the data, a single one afterwards is enough and there is no
    // pause. Both report 500 pixels. Once a script is used up, further reads time out.
    const std::vector<Row> rows = {
        {"no data", {}, 0,
         {"Download Image Timeout! 8192", "DownloadPixels: 0 0"},
         {"Hello", "Image Finished", "Finished Early"}, 0, {}},
        {"the whole frame", {Stream::Deliver(Total)}, Pixels,
         {"Hello", "Image Finished", "Download: Remaining: 0 (", "DownloadPixels: 8192 0"},
         {"Timeout", "Less than len!", "NO BYTES"}, 0, {}},
        {"data, then six time-outs", {Stream::Deliver(1000)}, 500,
         {"Less than len! 1000 8192 7192", "Download: Remaining: 7192 (", "DownloadPixels: 1000 0"},
         {"Download Image Timeout!", "Hello", "NO BYTES"}, 6, {1, 1, 1, 1, 1}},
        {"six time-outs, data, one time-out",
         {Stream::Timeout(), Stream::Timeout(), Stream::Timeout(), Stream::Timeout(),
          Stream::Timeout(), Stream::Timeout(), Stream::Deliver(1000)},
         500, {"Download: NO BYTES! 6", "DownloadPixels: 1000 0"},
         {"Download Image Timeout!"}, 1, {}},
        {"partial data at a time-out",
         {Stream::DeliverThenTimeout(1000), Stream::Deliver(Total - 1000)}, Pixels,
         {"Less than len! 1000 8192 7192", "Hello", "Image Finished"},
         {"Download Image Timeout!", "Finished Early"}, 0, {}},
    };

    const WireBytes frame = Frame(Total);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        Stream().SetFrame(frame);
        Stream().SetScript(row.script);
        std::vector<uint16_t> pixels(Pixels, 0);
        // Starts at -1 so that the row without data shows that zero is really written.
        int received = -1;
        ScopedSleepRecorder sleeps;
        // True even when nothing arrived: the result does not say that the frame is whole, so a
        // caller has to look at received.
        EXPECT_TRUE(fx3->DownloadPixels(Pixels, pixels.data(), received));
        EXPECT_EQ(received, row.pixels);
        // Only the pixels reported as received are compared with the front of the frame.
        EXPECT_EQ(AsBytes(pixels, 2 * received), WireBytes(frame.begin(), frame.begin() + 2 * received));
        std::vector<std::string> lines = log.Lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0].rfind("Download Loop ", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find("ms 8192"), std::string::npos) << lines[0];
        for (const std::string& text : row.lines)
            EXPECT_EQ(CountLines(lines, text), 1) << text;
        for (const std::string& text : row.absent)
            EXPECT_EQ(CountLines(lines, text), 0) << text;
        EXPECT_EQ(CountLines(lines, "Finished Early: Len = 0"), row.finishedEarly);
        EXPECT_EQ(sleeps.Sleeps(), row.sleeps);
        EXPECT_EQ(lines.back(), "DownloadPixels: " + std::to_string(2 * row.pixels) + " 0");
        for (const SimCall& call : bus.Calls(SimCallKind::BulkTransfer)) {
            // In USB, bit 7 of an endpoint address marks the direction to the host, so this is IN
            // endpoint 4.
            EXPECT_EQ(call.endpoint, 0x84);
            EXPECT_EQ(call.timeout, 100u);
        }
        // The trace outlives a row, so it is emptied here to keep the endpoint and time-out checks
        // to one row's calls.
        bus.ClearTrace();
    }
}

TEST_F(FX3DeviceTest, DownloadPixelsKeepsEachReadWithinTheLimit)
{
    struct Row
    {
        const char* name;
        int limit;
        int busCap;
        int pixels;
        int transfers;
    };
    // 65,536 is the old Windows 7 rule; the second row is a frame above the bus's cap.
    const Row rows[] = {
        {"64 KiB", 65536, VexaSim::SimUsbBus::DefaultBulkTransferCap, 150000, 5},
        {"bus cap 1 MiB", 1 << 20, 1 << 20, 3 * (1 << 20) / 2, 3},
    };
    LimitGuard guard;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        bus.SetBulkTransferCap(row.busCap);
        BulkReadLimit::Set(row.limit);
        const WireBytes frame = Frame(2 * row.pixels);
        Stream().SetFrame(frame);
        Stream().DeliverFrame();
        // Forgets the previous row's requests, so the maximum and the count below belong to this
        // download.
        Stream().ClearRecords();
        std::vector<uint16_t> pixels(static_cast<size_t>(row.pixels), 0);
        int received = 0;
        EXPECT_TRUE(fx3->DownloadPixels(row.pixels, pixels.data(), received));
        EXPECT_EQ(received, row.pixels);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two very long vectors.
        EXPECT_TRUE(AsBytes(pixels, 2 * row.pixels) == frame);
        // Equality, not just an upper bound: reads must also make full use of the limit.
        EXPECT_EQ(Stream().MaxRequested(), row.limit);
        EXPECT_EQ(Stream().NmrTransfers(), row.transfers);
        EXPECT_FALSE(log.Contains("Less than len!"));
    }
}

// The camera sends its frame in 1024-byte packets. A host limit that is no whole number of
// them (here 64 KiB and a half packet) must not split a read inside a packet: that transfer
// would overflow and lose the packet.
TEST_F(FX3DeviceTest, AnOddReadLimitStillReadsWholePacketsOfTheFrame)
{
    LimitGuard guard;
    // This is 66055 bytes, or 64 whole packets and 519 bytes over. The device has to round down to
    // 64 * 1024 = 65536, the maximum checked at the end.
    BulkReadLimit::Set(65536 + 512 + 7);
    Stream().SetPacketSize(Stream::SuperSpeedPacket);
    constexpr int Pixels = 150000;
    const WireBytes frame = Frame(2 * Pixels);
    Stream().SetFrame(frame);
    Stream().DeliverFrame();
    std::vector<uint16_t> pixels(Pixels, 0);
    int received = 0;
    EXPECT_TRUE(fx3->DownloadPixels(Pixels, pixels.data(), received));
    EXPECT_EQ(received, Pixels);
    EXPECT_TRUE(AsBytes(pixels, 2 * Pixels) == frame);
    const std::vector<int> asked = Stream().Requested();
    ASSERT_FALSE(asked.empty());
    // Four reads of 65536 leave 37856 bytes, which is 36 packets and 992 bytes, so the last
    // request may be uneven.
    for (size_t i = 0; i + 1 < asked.size(); ++i)   // the last one asks for what is left
        EXPECT_EQ(asked[i] % 1024, 0) << "read " << i << " of " << asked[i] << " bytes";
    EXPECT_EQ(Stream().MaxRequested(), 65536);
    EXPECT_FALSE(log.Contains("Less than len!"));
}

TEST_F(FX3DeviceTest, ReadPixelsAssemblesTheFrame)
{
    constexpr int Pixels = 4096;
    const WireBytes frame = Frame(2 * Pixels);
    struct Row
    {
        const char* name;
        std::vector<Stream::Step> script;
        std::vector<int> sleeps;
    };
    // Each script adds up to the 8192 bytes of the frame. A short but successful read is followed
    // at once by the next one, while a time-out or a stall costs a pause of 100 ms and does not
    // end the read.
    const std::vector<Row> rows = {
        {"in pieces", {Stream::Deliver(1000), Stream::Deliver(3000), Stream::Deliver(4192)}, {}},
        // WireBytes moved by a read that timed out belong to the image.
        {"a time-out after 1,000 bytes", {Stream::DeliverThenTimeout(1000), Stream::Deliver(7192)},
         {100}},
        {"a stall, then the frame", {Stream::Stall(), Stream::Deliver(8192)}, {100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Stream().SetFrame(frame);
        Stream().SetScript(row.script);
        std::vector<uint16_t> pixels(Pixels, 0);
        // The read runs on a helper thread with a deadline: a read loop that no longer ends
        // with the frame (the script is used up, every later read times out) fails the row and
        // is cancelled, instead of hanging the binary.
        std::vector<int> sleeps;
        // The lambda writes to pixels and sleeps by reference. Both are declared before the
        // future, whose destructor waits for the thread, so they outlive it.
        auto read = std::async(std::launch::async, [&] {
            ScopedSleepRecorder recorder;   // records the reading thread's own sleeps
            bool whole = fx3->ReadPixels(Pixels, pixels.data());
            sleeps = recorder.Sleeps();
            return whole;
        });
        if (read.wait_for(Generous) != std::future_status::ready) {
            ADD_FAILURE() << "ReadPixels did not end with the frame";
            fx3->CancelRead();
        }
        // Returns once the lambda has finished, which makes it safe to read sleeps and pixels on
        // this thread afterwards.
        EXPECT_TRUE(read.get());
        EXPECT_TRUE(AsBytes(pixels, 2 * Pixels) == frame);
        EXPECT_EQ(sleeps, row.sleeps);
    }
}

TEST_F(FX3DeviceTest, CancelReadFromAnotherThreadEndsReadPixels)
{
    // With false the gate only reports that a transfer was entered. No data is scripted, so the
    // read can end only through the cancel.
    VexaSim::SimGate entered = bus.Gate(Kind(SimCallKind::BulkTransfer), false);
    std::vector<uint16_t> pixels(4096, 0);
    auto reader = std::async(std::launch::async, [&] { return fx3->ReadPixels(4096, pixels.data()); });
    // The read has begun, so its keep-reading flag is set.
    ASSERT_TRUE(entered.WaitEntered(1, 10000));
    // Has to come after the first transfer was seen: ReadPixels sets its flag when it starts, so
    // an earlier cancel would be lost.
    fx3->CancelRead();
    ASSERT_EQ(reader.wait_for(Generous), std::future_status::ready);
    EXPECT_FALSE(reader.get());
}

TEST_F(FX3DeviceTest, ACancelBeforeReadPixelsHasNoEffect)
{
    const WireBytes frame = Frame(8192);
    Stream().SetFrame(frame);
    // The time-out comes first to force a second pass through the read loop, where a cancel left
    // over from before the call would end the read.
    Stream().SetScript({Stream::Timeout(), Stream::Deliver(8192)});
    fx3->CancelRead();
    std::vector<uint16_t> pixels(4096, 0);
    ScopedSleepRecorder sleeps;
    EXPECT_TRUE(fx3->ReadPixels(4096, pixels.data()));
    EXPECT_TRUE(AsBytes(pixels, 8192) == frame);
}

TEST_F(FX3DeviceTest, ReadPixelsLeavesTheDeviceFreeForCommands)
{
    const WireBytes frame = Frame(8192);
    Stream().SetFrame(frame);
    // The time-out after 1000 bytes makes ReadPixels pause between two reads, and that pause is
    // where the command must get through.
    Stream().SetScript({Stream::DeliverThenTimeout(1000), Stream::Deliver(7192)});
    // With true the gate holds the transfer until Release, so the command is certain to start
    // while a read is running.
    VexaSim::SimGate held = bus.Gate(Kind(SimCallKind::BulkTransfer), true);
    Signal sleeping;
    Signal wake;
    std::vector<uint16_t> pixels(4096, 0);
    auto reader = std::async(std::launch::async, [&] {
        // The hook runs on the reading thread and keeps it in its pause until wake is raised. The
        // script causes a single pause, so Raise is called once.
        ScopedSleepRecorder sleeps([&](int) {
            sleeping.Raise();
            wake.future.wait();
        });
        return fx3->ReadPixels(4096, pixels.data());
    });
    ASSERT_TRUE(held.WaitEntered(1, 10000));
    auto sender = std::async(std::launch::async, [&] { return fx3->SendCommand(8, 1); });
    // While the bulk transfer runs, the handle's transfer lock keeps the command out.
    EXPECT_EQ(sender.wait_for(Briefly), std::future_status::timeout);
    held.Release();

    // Between its reads ReadPixels holds no lock: the command completes while it still runs.
    ASSERT_TRUE(sleeping.WaitFor(Generous));
    ASSERT_EQ(sender.wait_for(Generous), std::future_status::ready);
    EXPECT_TRUE(sender.get());
    // The reader is still in its pause, so the command did not merely finish after the whole read.
    EXPECT_EQ(reader.wait_for(0ms), std::future_status::timeout);
    wake.Raise();
    ASSERT_EQ(reader.wait_for(Generous), std::future_status::ready);
    EXPECT_TRUE(reader.get());
    EXPECT_TRUE(AsBytes(pixels, 8192) == frame);

    std::vector<SimCall> bulk = bus.Calls(SimCallKind::BulkTransfer);
    std::vector<SimCall> control = bus.Calls(SimCallKind::ControlTransfer);
    ASSERT_GE(bulk.size(), 2u);
    ASSERT_EQ(control.size(), 1u);
    // The command began after the first bulk transfer had ended and was over before the second
    // began.
    EXPECT_GT(control[0].seq, bulk[0].endSeq);
    EXPECT_LT(control[0].endSeq, bulk[1].seq);
}

TEST_F(FX3DeviceTest, DownloadPixelsHoldsTheDeviceLockButResetFPGADoesNotWait)
{
    const WireBytes frame = Frame(8192);
    Stream().SetFrame(frame);
    // The data is followed by empty reads, which gives DownloadPixels its 1 ms pauses.
    Stream().SetScript({Stream::Deliver(1000)});
    Signal sleeping;
    Signal wake;
    std::vector<uint16_t> pixels(4096, 0);
    auto download = std::async(std::launch::async, [&] {
        // The download pauses several times, but the signal can be raised only once, so later
        // pauses return at once.
        bool first = true;
        ScopedSleepRecorder sleeps([&](int) {
            if (!first)
                return;
            first = false;
            sleeping.Raise();
            wake.future.wait();
        });
        int received = 0;
        fx3->DownloadPixels(4096, pixels.data(), received);
        return received;
    });
    // The download now sits in its 1 ms pause after an empty read: device lock held, no
    // transfer running.
    ASSERT_TRUE(sleeping.WaitFor(Generous));
    // Started while the download is held in its pause. Finishing now shows that ResetFPGA does not
    // take the lock that the download keeps between its reads.
    auto reset = std::async(std::launch::async, [&] { return fx3->ResetFPGA(); });
    ASSERT_EQ(reset.wait_for(Generous), std::future_status::ready);
    EXPECT_TRUE(reset.get());
    auto sender = std::async(std::launch::async, [&] { return fx3->SendCommand(8, 1); });
    // No transfer is running here, so it is the device lock and not the transfer lock that keeps
    // the command out.
    EXPECT_EQ(sender.wait_for(Briefly), std::future_status::timeout);
    wake.Raise();
    ASSERT_EQ(download.wait_for(Generous), std::future_status::ready);
    // The 1000 bytes delivered make 500 pixels.
    EXPECT_EQ(download.get(), 500);
    ASSERT_EQ(sender.wait_for(Generous), std::future_status::ready);
    EXPECT_TRUE(sender.get());

    std::vector<SimCall> bulk = bus.Calls(SimCallKind::BulkTransfer);
    std::vector<SimCall> control = bus.Calls(SimCallKind::ControlTransfer);
    ASSERT_EQ(control.size(), 2u);
    EXPECT_EQ(control[0].request, 0x31);
    // The reset finished before the download's last read, and the command started only after it.
    EXPECT_LT(control[0].endSeq, bulk.back().seq);
    EXPECT_EQ(control[1].request, 0x90);
    EXPECT_GT(control[1].seq, bulk.back().endSeq);
}

TEST_F(FX3DeviceTest, FlushImageDataDrainsStaleData)
{
    // Read in pieces of 500000 this gives two full reads and a remainder of 200000. Only the full
    // ones are logged, hence two lines, while the byte count shows that the remainder was drained
    // too.
    Stream().SetScript({Stream::Deliver(1200000)});
    ScopedSleepRecorder sleeps;
    fx3->FlushImageData();
    std::vector<std::string> lines = log.Lines();
    EXPECT_EQ(lines, (std::vector<std::string>{"Flushed Data 500000!", "Flushed Data 500000!"}));
    EXPECT_EQ(Stream().BytesDelivered(), 1200000u);
    // One pause of 10 ms for the whole flush, not one for each read.
    EXPECT_EQ(sleeps.Sleeps(), std::vector<int>{10});
    for (const SimCall& call : bus.Calls(SimCallKind::BulkTransfer))
        EXPECT_EQ(call.timeout, 10u);
}

TEST_F(FX3DeviceTest, FlushImageDataOnAnIdlePipeMakesOneRead)
{
    ScopedSleepRecorder sleeps;
    fx3->FlushImageData();
    EXPECT_TRUE(log.Lines().empty());
    std::vector<SimCall> bulk = bus.Calls(SimCallKind::BulkTransfer);
    // The first empty read ends the flush, so an idle pipe costs one 10 ms time-out and the same
    // single pause as a flush with data.
    ASSERT_EQ(bulk.size(), 1u);
    EXPECT_EQ(bulk[0].timeout, 10u);
    EXPECT_EQ(bulk[0].length, 500000);
    EXPECT_EQ(sleeps.Sleeps(), std::vector<int>{10});
}
