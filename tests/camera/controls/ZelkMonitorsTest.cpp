/*
 * Tests the voltage and precharge monitors of a Zelk camera down to the frames and reads on a
 * simulated USB bridge. A monitor sends one command frame through CommandDevice, pauses, then
 * reads its answer word by word, all under the camera's I/O lock. The fixture hooks into the
 * bridge to journal these steps and to queue a scripted reply when a frame is committed, so
 * replies must be set before the monitor is called. Sleeps are captured in the same journal, which
 * makes the order of sends, pauses and reads checkable without real waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/controls/monitors/PrechargeMonitorZelk.h"
#include "camera/controls/monitors/VoltageMonitorZelk.h"
#include "device/fx2/CommandDevice.h"
#include "device/fx2/CommandSenderZelk.h"
#include "device/fx2/CommandSetterZelk.h"
#include "device/fx2/DeviceReaderZelk.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"
#include "support/common/LockHolder.h"
#include "support/usb/Fx2BridgeFixture.h"
#include "support/usb/Fx2Devices.h"
#include "support/usb/ScriptedUSBError.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

// Gives the bit pattern of a float, so that a result can be compared exactly and not within a
// tolerance. memcpy is the defined way to do this; reading the float through a uint32_t pointer
// would break the aliasing rules.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Turns bus words into the bytes of the frame, low byte first: the word 0x0043 becomes 43 00, the
// form the expected frames are written in.
WireBytes LittleEndian(const std::vector<uint16_t>& words)
{
    WireBytes bytes;
    for (uint16_t word : words) {
        bytes.push_back(static_cast<unsigned char>(word & 0xFF));
        bytes.push_back(static_cast<unsigned char>(word >> 8));
    }
    return bytes;
}

// A Zelk camera's command path on the simulated bridge: the Zelk setter, the parallel-bus
// sender and reader, the real CommandDevice, and a FakeCameraIO as the camera's I/O lock. Each
// committed frame is journaled ("Commit", checked to run under the I/O lock) and answered with
// the next scripted reply; each read of the parallel bus is journaled ("Read"). The journal is
// strict: a journaled step without the I/O lock fails the test.
class ZelkMonitors : public Fx2BridgeFixture
{
protected:
    // Builds the command path from the bottom up, since the reader takes the sender, and
    // CommandDevice takes both, as plain pointers. The observer is installed after Init, so the
    // start-up of the parallel device leaves nothing in the journal.
    void SetUp() override
    {
        Fx2BridgeFixture::SetUp();
        devices = std::make_unique<Fx2Devices>(Device());
        sender = std::make_unique<CommandSenderZelk>(&setter, &camera, &devices->par);
        reader = std::make_unique<DeviceReaderZelk>(sender.get(), &camera, &devices->par);
        commands = std::make_unique<CommandDevice>(sender.get(), reader.get());
        ASSERT_TRUE(devices->par.Init(4));
        journal.RequireIO(true);
        board->WithGpif([this](VexaSim::SimFx2Gpif& gpif) {
            gpif.SetFrameObserver([this, &gpif](const std::vector<uint16_t>& frame) {
                EXPECT_TRUE(io.HeldByCurrentThread()) << "a frame committed without the I/O lock";
                journal.Record("Bus", "Commit", {}, LittleEndian(frame));
                // With no reply scripted the frame goes unanswered, and the monitor's read then
                // finds no words.
                if (replies.empty())
                    return;
                gpif.QueueWords(replies.front());
                replies.pop_front();
                // The bad status is set together with the reply, so it meets the first read after
                // this frame.
                if (failStatus)
                    gpif.SetNextStatus(1);
            });
        });
        // Only bulk transfers on endpoint 0x88 count as reads; the other USB calls of an exchange
        // stay out of the journal.
        bus.SetCallHook([this](const VexaSim::SimCall& call) {
            if (call.kind == VexaSim::SimCallKind::BulkTransfer && call.endpoint == 0x88)
                journal.Record("Bus", "Read", {call.length});
        });
        ClearTraffic();
    }

    // Both hooks write to this fixture's journal, so they come off before anything is destroyed.
    // The objects then go in the reverse order of their construction, because each holds pointers
    // to earlier ones.
    void TearDown() override
    {
        bus.SetCallHook(nullptr);
        board->WithGpif([](VexaSim::SimFx2Gpif& gpif) { gpif.SetFrameObserver(nullptr); });
        journal.CheckViolations();
        commands.reset();
        reader.reset();
        sender.reset();
        devices.reset();
        Fx2BridgeFixture::TearDown();
    }

    // The steps of one exchange as the journal saw them: "Commit", "Read", and each sleep as
    // "Sleep <ms>".
    std::vector<std::string> Steps() const
    {
        std::vector<std::string> steps;
        for (const JournalEntry& entry : journal.Entries())
            steps.push_back(entry.op == "Sleep" ? "Sleep " + std::to_string(entry.ints.at(0))
                                                : entry.op);
        return steps;
    }
    // Shows the latest frame as hex with a space after each byte, hence the trailing space in the
    // expected strings; it is empty when nothing was committed.
    std::string CommittedFrame() const
    {
        const auto commits = journal.Entries("Commit");
        return commits.empty() ? "" : Hex(commits.back().bytes);
    }
    std::vector<int> BridgeCommands() const
    {
        std::vector<int> seen;
        for (const VexaSim::SimBridgeCommand& command : Commands())
            seen.push_back(command.command);
        return seen;
    }
    // Makes writes to endpoint 0x02 fail, so a command frame cannot reach the bridge. The fault
    // stays until Reset clears it.
    void FailEveryFrameWrite()
    {
        VexaSim::SimFault fault;
        fault.match.kind = VexaSim::SimCallKind::BulkTransfer;
        fault.match.endpoint = 0x02;
        fault.times = -1;
        bus.InjectFault(fault);
    }
    // Returns the shared fixture to a clean start between the rows of a table, with faults,
    // replies, journal and recorded traffic all emptied.
    void Reset()
    {
        bus.ClearFaults();
        replies.clear();
        failStatus = false;
        journal.Clear();
        ClearTraffic();
    }

    FakeCameraIO io;
    // Takes the address of io, so it has to be declared after it.
    CallJournal journal{&io};
    ScriptedUSBError camera;   // refuses every recovery: no frame is sent again
    CommandSetterZelk setter;
    std::unique_ptr<Fx2Devices> devices;
    std::unique_ptr<CommandSenderZelk> sender;
    std::unique_ptr<DeviceReaderZelk> reader;
    std::unique_ptr<CommandDevice> commands;
    // Holds one entry for each frame to be answered, taken from the front; an entry lists the
    // words the monitor can read in turn.
    std::deque<std::vector<uint16_t>> replies;
    bool failStatus = false;
};

}   // namespace

TEST_F(ZelkMonitors, TheVoltageExchangeRunsUnderTheIOLockWithTwoPausedReads)
{
    VoltageMonitorZelk monitor(&io, commands.get());
    EXPECT_TRUE(monitor.HasVoltageMonitor());
    replies = {{0x0001, 0x0800}};
    auto sleeps = journal.CaptureSleeps();

    float volts = -1.0f;
    EXPECT_TRUE(monitor.GetVoltage(&volts));
    EXPECT_EQ(CommittedFrame(), "43 00 4D 00 44 00 2D 00 ");
    EXPECT_EQ(Steps(),
              (std::vector<std::string>{"Commit", "Sleep 50", "Read", "Sleep 50", "Read"}));
    // The 10 belongs to the committed frame and a 9 to each read; the precharge exchange, with its
    // single read, shows 10 and 9.
    EXPECT_EQ(BridgeCommands(), (std::vector<int>{10, 9, 9}));
    EXPECT_EQ(board->WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Requests(); }),
              (std::vector<uint32_t>{2, 2}));
    EXPECT_TRUE(io.Balanced());
}

TEST_F(ZelkMonitors, VoltsComeFromTheSecondWordOnly)
{
    // The first word varies freely without any effect. The second is scaled by slightly more than
    // 1/256: 2048 gives about 8.00001 rather than 8, 4095 about 15.9961, and 65535 about 255.9966,
    // so it is not cut to 12 bits either. Differences this small are why the rows hold bit
    // patterns.
    struct Row
    {
        uint16_t first;
        uint16_t second;
        uint32_t bits;
    };
    auto sleeps = journal.CaptureSleeps();
    for (const Row& row : {Row{0x1111, 0, 0x00000000}, Row{0, 2048, 0x4100000F},
                           Row{0xFFFF, 4095, 0x417FF01E}, Row{7, 65535, 0x437FFF1E}}) {
        SCOPED_TRACE(std::to_string(row.first) + ", " + std::to_string(row.second));
        Reset();
        VoltageMonitorZelk monitor(&io, commands.get());
        replies = {{row.first, row.second}};
        float volts = -1.0f;
        EXPECT_TRUE(monitor.GetVoltage(&volts));
        EXPECT_EQ(Bits(volts), row.bits) << volts;
    }
}

TEST_F(ZelkMonitors, ThePrechargeExchangeReadsOneWordAfter900Ms)
{
    PrechargeMonitorZelk monitor(&io, commands.get());
    EXPECT_TRUE(monitor.HasPrechargeMonitor());
    replies = {{0x1234}};
    auto sleeps = journal.CaptureSleeps();

    int value = -1;
    EXPECT_TRUE(monitor.GetPrecharge(&value));
    // The precharge word is handed over unscaled: 0x1234 is 4660.
    EXPECT_EQ(value, 4660);
    EXPECT_EQ(CommittedFrame(), "43 00 4D 00 44 00 52 00 ");
    EXPECT_EQ(Steps(), (std::vector<std::string>{"Commit", "Sleep 900", "Read"}));
    EXPECT_EQ(BridgeCommands(), (std::vector<int>{10, 9}));
    EXPECT_TRUE(io.Balanced());
}

TEST_F(ZelkMonitors, AFailedExchangeGivesZeroAndFalse)
{
    struct Row
    {
        const char* name;
        std::deque<std::vector<uint16_t>> replies;
        bool badStatus;
        bool failSend;
        // False for a reply with one word: that fails the voltage exchange, which needs two, but
        // is a complete answer for precharge.
        bool prechargeApplies;
    };
    auto sleeps = journal.CaptureSleeps();
    for (const Row& row : {Row{"no first word", {{}}, false, false, true},
                           Row{"a bad status on the first read", {{0x0005}}, true, false, true},
                           Row{"no second word", {{0x0005}}, false, false, false},
                           Row{"the frame is not delivered", {}, false, true, true}}) {
        SCOPED_TRACE(row.name);
        Reset();
        replies = row.replies;
        failStatus = row.badStatus;
        if (row.failSend)
            FailEveryFrameWrite();
        VoltageMonitorZelk voltage(&io, commands.get());
        // Starts away from zero so that the check proves the failed call wrote 0 itself.
        float volts = 3.5f;
        EXPECT_FALSE(voltage.GetVoltage(&volts));
        EXPECT_EQ(Bits(volts), 0u);
        // A refused recovery sends no frame again.
        EXPECT_LE(journal.Count("Commit"), 1u);

        if (!row.prechargeApplies)
            continue;
        // The voltage call may have used up the reply and the bad status, so the same failure is
        // set up afresh for precharge.
        Reset();
        replies = row.replies;
        failStatus = row.badStatus;
        if (row.failSend)
            FailEveryFrameWrite();
        PrechargeMonitorZelk precharge(&io, commands.get());
        int value = 99;
        EXPECT_FALSE(precharge.GetPrecharge(&value));
        EXPECT_EQ(value, 0);
        EXPECT_LE(journal.Count("Commit"), 1u);
    }
    // The last row leaves a write fault on the bus; it is removed before TearDown takes the
    // devices apart.
    Reset();
}

TEST_F(ZelkMonitors, NothingReachesTheBusWhileAnotherThreadHoldsTheIOLock)
{
    VoltageMonitorZelk monitor(&io, commands.get());
    replies = {{0x0001, 4095}};
    LockHolder holder(io);
    holder.WaitUntilHeld();

    // A plain bool is enough, as it is read only after join, which makes the thread's writes
    // visible here.
    bool ok = false;
    float volts = 0.0f;
    std::thread reading([&] {
        auto sleeps = journal.CaptureSleeps();
        ok = monitor.GetVoltage(&volts);
    });
    // The monitor's thread is at the lock once it has asked for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The count reaches 2 with the holder's lock and the monitor's request. The deadline keeps a
    // monitor that never asks for the lock from hanging the test.
    while (io.LockCount() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(io.LockCount(), 2);
    EXPECT_TRUE(Transfers().empty());
    EXPECT_EQ(journal.Size(), 0u);

    // Has to come before join, since the reading thread cannot finish while the lock is held.
    holder.Release();
    reading.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(Bits(volts), 0x417FF01Eu);
    EXPECT_EQ(journal.Count("Read"), 2u);
}

TEST(ZelkMonitorsWithoutADevice, AnswerZeroAndFalse)
{
    FakeCameraIO io;
    VoltageMonitorZelk voltage(&io, nullptr);
    // Here the I/O lock is missing too, and the answer must still be false with the output set to
    // zero.
    PrechargeMonitorZelk precharge(nullptr, nullptr);
    float volts = 1.0f;
    int value = 1;
    EXPECT_FALSE(voltage.GetVoltage(&volts));
    EXPECT_FALSE(precharge.GetPrecharge(&value));
    EXPECT_EQ(volts, 0.0f);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(io.Balanced());
}
