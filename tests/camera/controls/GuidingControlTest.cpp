/*
 * Runs the guide-port controls of several camera families against simulated or fake hardware and
 * checks what reaches the camera, in which order and under which lock. The rig or journal records
 * commands and waits, and a test compares that record, the returned code and often the guide state
 * or the closed relays after a call. The directly driven ports send relay commands, while the
 * wrapper-backed ones share one table of expected wrapper calls. Sleep recorders are installed
 * before calls that wait, and traffic from the setup is cleared or counted first so that it does
 * not mix with the call's own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/controls/guiding/GuidingControlBrivo.h"
#include "camera/controls/guiding/GuidingControlSkylo.h"
#include "camera/controls/guiding/GuidingControlSonySci.h"
#include "camera/controls/guiding/GuidingControlStandard.h"
#include "camera/controls/guiding/GuidingControlTestCamera.h"
#include "camera/controls/guiding/GuidingControlUSB1.h"
#include "device/legacy/USB1Wrapper.h"
#include "platform/PlatformSleep.h"
#include "sim/legacy/SimCorvanLibrary.h"
#include "sim/usb/SimFx2GuideModel.h"
#include "support/camera/Fx2ControlFixture.h"
#include "support/common/CallJournal.h"
#include "support/common/FakeCameraIO.h"
#include "support/legacy/FakeUSB1Wrapper.h"
#include "support/remote/MockSkyloWrapper.h"
#include "support/remote/SkyloWrapperFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using ::testing::_;
using ::testing::InSequence;
using ::testing::Invoke;
using ::testing::NiceMock;
using ::testing::Return;

namespace {

// The guide port of a family over its rig, as the camera builds it.
std::unique_ptr<GuidingControlBase> MakeGuiding(Fx2CameraRig& rig)
{
    // The control receives pointers into the rig, so the rig has to outlive it. The default branch
    // serves both Vym and Zelk: the class is the same, and the rig's command object decides
    // whether its bytes travel as I2C or Parallel.
    switch (rig.Type()) {
        case VexaCameraType::CameraTypeBrivo:
            return std::make_unique<GuidingControlBrivo>(&rig.io, &rig.devices->kv, &rig.brivo);
        case VexaCameraType::CameraTypeSonySci:
            return std::make_unique<GuidingControlSonySci>(&rig.io, &rig.devices->sci);
        default:
            return std::make_unique<GuidingControlStandard>(&rig.io, rig.commands.get());
    }
}

}   // namespace

class GuidingControl : public Fx2ControlFixture
{};

// The range check comes before the disabled-port shortcut and before the I/O lock. GuidePort(16)
// therefore answers 1 even in state -2, where a valid mask would answer 0.
TEST_F(GuidingControl, ArgumentsOutOfRangeAnswerOneWithoutTraffic)
{
    struct Row
    {
        const char* name;
        // Set before the call and expected unchanged after it: -1 means no direction is being
        // guided, -2 a disabled port.
        int state;
        std::function<int(IGuidingControl&)> call;
    };
    const Row rows[] = {
        {"Guide(4)", -1, [](IGuidingControl& g) { return g.Guide(4); }},
        {"Guide(-1)", -1, [](IGuidingControl& g) { return g.Guide(-1); }},
        {"PulseGuide(4, 100)", -1, [](IGuidingControl& g) { return g.PulseGuide(4, 100); }},
        {"PulseGuide(0, -1)", -1, [](IGuidingControl& g) { return g.PulseGuide(0, -1); }},
        {"GuidePort(16)", -1, [](IGuidingControl& g) { return g.GuidePort(16); }},
        {"GuidePort(-1)", -1, [](IGuidingControl& g) { return g.GuidePort(-1); }},
        {"GuidePort(16) on a disabled port", -2,
         [](IGuidingControl& g) { return g.GuidePort(16); }},
    };
    Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeVym);
    auto sleeps = rig.journal.CaptureSleeps();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new control for each row keeps the state of one row out of the next. The rig is
        // shared, so its steps add up and one check after the loop covers the whole table.
        GuidingControlStandard guiding(&rig.io, rig.commands.get());
        guiding.SetGuideState(row.state);
        EXPECT_EQ(row.call(guiding), 1);
        EXPECT_EQ(guiding.GetGuideState(), row.state);
    }
    EXPECT_EQ(rig.Steps(), std::vector<std::string>{});
    EXPECT_EQ(rig.io.LockCount(), 0);
}

// The last command byte is 0x18 to open the relays and 0x14 plus the bit number to close one. Mask
// 0b0101 has bits 0 and 2 set, which gives 18, 14, 16 with a wait of 5 ms between neighbours. Zelk
// sends the same bytes with a 00 after each.
TEST_F(GuidingControl, APortChangeOpensEveryRelayThenClosesEachSetBitFiveMillisecondsApart)
{
    struct Row
    {
        VexaCameraType type;
        std::vector<std::string> steps;
    };
    const Row rows[] = {
        {VexaCameraType::CameraTypeVym,
         {"I2C 56 79 6D 18", "Sleep 5", "I2C 56 79 6D 14", "Sleep 5", "I2C 56 79 6D 16"}},
        {VexaCameraType::CameraTypeSonySci,
         {"SPI 43 4D 44 18", "Sleep 5", "SPI 43 4D 44 14", "Sleep 5", "SPI 43 4D 44 16"}},
        {VexaCameraType::CameraTypeZelk,
         {"Parallel 43 00 4D 00 44 00 18 00", "Sleep 5", "Parallel 43 00 4D 00 44 00 14 00",
          "Sleep 5", "Parallel 43 00 4D 00 44 00 16 00"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.type));
        Fx2CameraRig& rig = Begin(row.type);
        auto sleeps = rig.journal.CaptureSleeps();
        auto guiding = MakeGuiding(rig);
        // Leaves state 3 and relay 3 closed, so the checks below can tell that the port change
        // resets the state to -1 and opens a relay that is not in its mask.
        guiding->Guide(3);
        rig.ClearTraffic();
        // Guide has already taken the lock, so the count is compared with this baseline and not
        // with zero.
        const int locks = rig.io.LockCount();

        EXPECT_EQ(guiding->GuidePort(0b0101), 0);

        EXPECT_EQ(rig.Steps(), row.steps);
        EXPECT_EQ(guiding->GetGuideState(), -1);
        EXPECT_EQ(rig.Controller().Guide().ClosedRelays(), 0b0101);
        // One action: the waits between the relays hold the lock too.
        EXPECT_EQ(rig.Unlocked(), std::vector<std::string>{});
        EXPECT_EQ(rig.io.LockCount(), locks + 1);
    }
}

// State -2 makes GuidePort succeed without sending anything, but it does not block Guide. Guiding
// also ends the disabled state: after Guide and StopGuiding the port is at -1, not back at -2.
TEST_F(GuidingControl, ADisabledPortIgnoresPortChangesButStillGuides)
{
    Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeVym);
    auto sleeps = rig.journal.CaptureSleeps();
    GuidingControlStandard guiding(&rig.io, rig.commands.get());
    guiding.SetGuideState(-2);

    EXPECT_EQ(guiding.GuidePort(1), 0);
    EXPECT_EQ(rig.Steps(), std::vector<std::string>{});
    EXPECT_EQ(guiding.GetGuideState(), -2);

    EXPECT_EQ(guiding.Guide(1), 0);
    // A single direction sends one command, 0x14 + 1 = 0x15, without the opening 0x18 that a port
    // change sends first.
    EXPECT_EQ(rig.Steps(), std::vector<std::string>{"I2C 56 79 6D 15"});
    EXPECT_EQ(guiding.GetGuideState(), 1);
    EXPECT_EQ(rig.Controller().Guide().ClosedRelays(), 0b0010);

    EXPECT_EQ(guiding.StopGuiding(), 0);
    EXPECT_EQ(guiding.GetGuideState(), -1);
    EXPECT_EQ(rig.Controller().Guide().ClosedRelays(), 0);
}

// The lock and the state can only be seen in the middle of a pulse, so the sleep callback takes
// the samples at the moment the control waits.
TEST_F(GuidingControl, APulseHoldsTheIOLockForItsWholeLengthAndReportsItsDirection)
{
    Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeVym);
    GuidingControlStandard guiding(&rig.io, rig.commands.get());
    // These start at values that differ from the expected ones, so a callback that never runs
    // makes the checks below fail.
    int stateDuringWait = 0;
    bool heldDuringWait = false;
    bool freeDuringWait = true;
    int relaysDuringWait = 0;
    // Replaces the real wait. It writes the journal entry itself, because this test does not use
    // CaptureSleeps and the step list still has to show "Sleep 500" between the two commands.
    VexaCore::Platform::ScopedSleepRecorder sleeps([&](int ms) {
        rig.journal.Record("Platform", "Sleep", {ms});
        stateDuringWait = guiding.GetGuideState();
        // The lock is looked at from both sides: this thread must own it, and another thread must
        // be unable to take it.
        heldDuringWait = rig.io.HeldByCurrentThread();
        freeDuringWait = rig.io.IsFreeForAnotherThread();
        relaysDuringWait = rig.Controller().Guide().ClosedRelays();
    });

    EXPECT_EQ(guiding.PulseGuide(2, 500), 0);

    EXPECT_EQ(rig.Steps(),
              (std::vector<std::string>{"I2C 56 79 6D 16", "Sleep 500", "I2C 56 79 6D 18"}));
    EXPECT_EQ(stateDuringWait, 2);
    EXPECT_TRUE(heldDuringWait);
    EXPECT_FALSE(freeDuringWait);
    EXPECT_EQ(relaysDuringWait, 0b0100);
    EXPECT_EQ(guiding.GetGuideState(), -1);
    EXPECT_EQ(rig.Controller().Guide().ClosedRelays(), 0);
    EXPECT_EQ(rig.Unlocked(), std::vector<std::string>{});
    EXPECT_TRUE(rig.io.Balanced());
}

// The one wait of these tests that is spent: a pulse never returns before its time.
TEST_F(GuidingControl, ARealTimePulseLastsAtLeastItsLength)
{
    // No sleep recorder is installed here, so the control really waits.
    Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeVym);
    GuidingControlStandard guiding(&rig.io, rig.commands.get());
    const auto start = std::chrono::steady_clock::now();

    EXPECT_EQ(guiding.PulseGuide(1, 50), 0);

    // Only a lower bound is checked, since a loaded machine may lengthen the wait by any amount.
    // The steady clock cannot be set back during the measurement.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_EQ(rig.CommandNames(), (std::vector<std::string>{"I2C 15", "I2C 18"}));
}

// The four relays are bits 0 to 3 of the configuration value, and a write carries the whole value.
// Guide(2) on 0xE0 sets bit 2 and gives 0xE4. GuidePort replaces the low four bits, so 0b1010 over
// 0xE5 gives 0xEA, and StopGuiding clears them, 0xE5 to 0xE0. A pulse sets and clears just its own
// bit: 0xE8, 0xEA, 0xE8.
TEST_F(GuidingControl, BrivoDrivesTheLowBitsOfTheConfigurationAndKeepsTheOthers)
{
    struct Row
    {
        const char* name;
        int before;   // the camera's upper bits, and relays closed before
        std::function<int(IGuidingControl&)> call;
        std::vector<std::string> steps;
        int after;
    };
    const Row rows[] = {
        {"Guide(2)", 0xE0, [](IGuidingControl& g) { return g.Guide(2); }, {"Kv 20 E4"}, 0xE4},
        {"PulseGuide(1, 10)",
         0xE0,
         [](IGuidingControl& g) { return g.PulseGuide(1, 10); },
         {"Kv 20 E2", "Sleep 10", "Kv 20 E0"},
         0xE0},
        {"PulseGuide(1, 10) opens only its own relay",
         0xE8,
         [](IGuidingControl& g) { return g.PulseGuide(1, 10); },
         {"Kv 20 EA", "Sleep 10", "Kv 20 E8"},
         0xE8},
        {"GuidePort(0b1010)",
         0xE0,
         [](IGuidingControl& g) { return g.GuidePort(0b1010); },
         {"Kv 20 EA"},
         0xEA},
        {"GuidePort(0b1010) over closed relays",
         0xE5,
         [](IGuidingControl& g) { return g.GuidePort(0b1010); },
         {"Kv 20 EA"},
         0xEA},
        {"StopGuiding",
         0xE0,
         [](IGuidingControl& g) { return g.StopGuiding(); },
         {"Kv 20 E0"},
         0xE0},
        {"StopGuiding over closed relays",
         0xE5,
         [](IGuidingControl& g) { return g.StopGuiding(); },
         {"Kv 20 E0"},
         0xE0},
    };
    Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeBrivo);
    auto sleeps = rig.journal.CaptureSleeps();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The preset comes before the clearing, so the compared steps hold only what the guide
        // call sends.
        rig.brivo.Set(row.before);
        rig.ClearTraffic();
        GuidingControlBrivo guiding(&rig.io, &rig.devices->kv, &rig.brivo);

        EXPECT_EQ(row.call(guiding), 0);

        EXPECT_EQ(rig.Steps(), row.steps);
        EXPECT_EQ(rig.brivo.GetValue(), row.after);
        EXPECT_EQ(rig.Unlocked(), std::vector<std::string>{});
    }
}

// The guide operations answer 3 whether or not the camera reports a port; the constructor argument
// changes HasGuidePort alone.
TEST(GuidingControlTestCamera, AnswersNotImplementedAndReportsItsPort)
{
    for (bool hasPort : {false, true}) {
        GuidingControlTestCamera guiding(hasPort);
        EXPECT_EQ(guiding.HasGuidePort(), hasPort);
        EXPECT_EQ(guiding.Guide(0), 3);
        EXPECT_EQ(guiding.GuidePort(1), 3);
        EXPECT_EQ(guiding.PulseGuide(0, 10), 3);
        EXPECT_EQ(guiding.StopGuiding(), 3);
        // The state set here is 2 because the getter must answer 3: a control that stored the
        // value would be noticed.
        guiding.SetGuideState(2);
        EXPECT_EQ(guiding.GetGuideState(), 3);
    }
}

// --- The legacy library and the remote service ---

namespace {

// Every guide operation on a wrapper-backed port, with what must reach the wrapper.
struct WrapperRow
{
    const char* name;
    std::function<int(IGuidingControl&)> call;
    std::vector<std::string> calls;   // "Guide 2", "Sleep 40", "StopGuiding", ...
};

std::vector<WrapperRow> WrapperRows()
{
    // The mask goes to the wrapper in one call, 0b1001 as 9, without the relay-by-relay sequence
    // of the direct ports. A pulse is made of three steps: guide, wait, stop.
    return {
        {"Guide(2)", [](IGuidingControl& g) { return g.Guide(2); }, {"Guide 2"}},
        {"GuidePort(0b1001)",
         [](IGuidingControl& g) { return g.GuidePort(0b1001); },
         {"GuidePort 9"}},
        {"PulseGuide(3, 40)",
         [](IGuidingControl& g) { return g.PulseGuide(3, 40); },
         {"Guide 3", "Sleep 40", "StopGuiding"}},
        {"StopGuiding", [](IGuidingControl& g) { return g.StopGuiding(); }, {"StopGuiding"}},
    };
}

}   // namespace

// Each row runs on a new control over the same wrapper and handle, and its journal is turned into
// the text form of the row table before the comparison.
TEST(GuidingControlUSB1, ReachesTheLibraryUnderTheIOLockAndPulsesWithItsGuideAndStop)
{
    FakeCameraIO io;
    CallJournal journal(&io);
    FakeUSB1Wrapper wrapper(&journal);
    wrapper.SetCamera(2, {true, "Legacy", "L-1", false});
    wrapper.Init();
    void* handle = wrapper.HandleOf(2);
    // Switched on only after Init, which this test calls without holding the lock.
    journal.RequireIO(true);   // a library call without the I/O lock fails the test
    auto sleeps = journal.CaptureSleeps();
    for (const WrapperRow& row : WrapperRows()) {
        SCOPED_TRACE(row.name);
        journal.Clear();
        GuidingControlUSB1 guiding(&io, handle, &wrapper);

        EXPECT_EQ(row.call(guiding), 0);

        // A library entry carries the camera's handle as its first integer, which is checked and
        // left out of the text; a sleep entry has no handle. PulseGuide(3, 40) thus becomes "Guide
        // 3", "Sleep 40", "StopGuiding".
        std::vector<std::string> calls;
        for (const JournalEntry& entry : journal.Entries()) {
            std::string call = entry.op;
            if (entry.op == "Sleep") {
                call += " " + std::to_string(entry.ints.at(0));
            } else {
                EXPECT_EQ(entry.ints.at(0), 2) << "the camera's own handle";
                for (size_t i = 1; i < entry.ints.size(); ++i)
                    call += " " + std::to_string(entry.ints[i]);
            }
            calls.push_back(call);
        }
        EXPECT_EQ(calls, row.calls);
        // Guide alone leaves a direction set; a pulse has already stopped by the time it returns.
        // The name is turned into a std::string because comparing two char pointers would compare
        // addresses.
        EXPECT_EQ(guiding.GetGuideState(), row.name == std::string("Guide(2)") ? 2 : -1);
    }
    EXPECT_TRUE(io.Balanced());
}

// Runs the control through the real wrapper into the simulated library, so the entry names and
// arguments are checked at the library's own boundary.
TEST(GuidingControlUSB1, TheRealWrapperCallsTheLibrarysGuideEntriesNeverItsPulse)
{
    VexaSim::SimCorvanLibrary sim;
    // The camera is plugged in before Init and Connect, and the test stops here if that fails,
    // since the rest needs a valid handle.
    ASSERT_TRUE(sim.Plug(1, "Legacy One", "L-0001"));
    USB1Wrapper wrapper(VexaSim::SimCorvanLibrary::FullPath());
    wrapper.Init();
    void* handle = wrapper.Connect(1);
    ASSERT_NE(handle, nullptr);
    FakeCameraIO io;
    GuidingControlUSB1 guiding(&io, handle, &wrapper);
    // Declared before the recorder, whose callback refers to it, so that it is destroyed after the
    // recorder.
    std::vector<int> callsAtWait;
    VexaCore::Platform::ScopedSleepRecorder sleeps(
        [&](int) { callsAtWait.push_back(sim.NmrCalls()); });
    // Drops the calls made while connecting; the count sampled during the wait then starts from
    // zero.
    sim.ClearCalls();

    guiding.Guide(2);
    guiding.GuidePort(0b0110);
    guiding.PulseGuide(1, 30);
    guiding.StopGuiding();

    std::vector<std::string> seen;
    for (const VexaSim::SimCorvanCall& call : sim.Calls()) {
        EXPECT_EQ(call.handle, handle) << call.entry;
        std::string text = call.entry;
        // Only the first nmrInts values belong to the call, so the rest of the array is not read.
        for (int i = 0; i < call.nmrInts; ++i)
            text += " " + std::to_string(call.ints[i]);
        seen.push_back(text);
    }
    // The two stops at the end are different calls: the first closes the pulse, the second is the
    // explicit StopGuiding.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"CorvanGuide 2", "CorvanGuidePort 6", "CorvanGuide 1",
                                        "CorvanStopGuiding", "CorvanStopGuiding"}));
    EXPECT_EQ(sleeps.Sleeps(), std::vector<int>{30});
    // Guide, GuidePort and the pulse's Guide make three calls before the wait, and the pulse's
    // stop would be the fourth.
    EXPECT_EQ(callsAtWait, std::vector<int>{3}) << "the wait comes between the pulse's two calls";
    EXPECT_EQ(sim.CountCalls("CorvanPulseGuide"), 0);
}

TEST(GuidingControlSkylo, ReachesTheWrapperUnderTheIOLockAndPulsesWithItsGuideAndStop)
{
    FakeCameraIO io;
    // The mock matches this pointer by value, so it needs no object behind it.
    void* handle = reinterpret_cast<void*>(0x40000007);
    for (const WrapperRow& row : WrapperRows()) {
        SCOPED_TRACE(row.name);
        NiceMock<MockSkyloWrapper> wrapper;
        std::vector<std::string> calls;
        // Shared by the three mocked operations: checks the lock at the moment of the call, then
        // notes the call. With another handle the matchers below would not apply, nothing would be
        // noted and the comparison with the row would fail.
        auto held = [&](const std::string& call) {
            EXPECT_TRUE(io.HeldByCurrentThread()) << call;
            calls.push_back(call);
            return 0;
        };
        ON_CALL(wrapper, Guide(handle, _)).WillByDefault(Invoke([&](void*, int d) {
            return held("Guide " + std::to_string(d));
        }));
        ON_CALL(wrapper, GuidePort(handle, _)).WillByDefault(Invoke([&](void*, int bits) {
            return held("GuidePort " + std::to_string(bits));
        }));
        ON_CALL(wrapper, StopGuiding(handle)).WillByDefault(Invoke([&](void*) {
            return held("StopGuiding");
        }));
        // The wrapper has a pulse of its own, and a call to it fails the test; the control has to
        // build the pulse from Guide and StopGuiding.
        EXPECT_CALL(wrapper, PulseGuide(_, _, _)).Times(0);
        VexaCore::Platform::ScopedSleepRecorder sleeps(
            [&](int ms) { calls.push_back("Sleep " + std::to_string(ms)); });
        GuidingControlSkylo guiding(&io, handle, &wrapper);

        EXPECT_EQ(row.call(guiding), 0);

        EXPECT_EQ(calls, row.calls);
    }
    EXPECT_TRUE(io.Balanced());
}

class GuidingControlSkyloService : public SkyloWrapperFixture
{};

// Checks the messages themselves, with a real wrapper connected to the service instead of a mock.
TEST_F(GuidingControlSkyloService, GuideAndStopReachTheServiceWithItsHandle)
{
    StartService();
    Cameras().SetDevice(0, VexaSim::SimRemoteDevice{});
    SkyloWrapper& wrapper = ConnectedWrapper();
    void* handle = wrapper.Connect(0);
    ASSERT_NE(handle, nullptr);
    // Connecting has already sent messages, so the two new ones are found relative to this count.
    const size_t before = Sent().size();
    FakeCameraIO io;
    GuidingControlSkylo guiding(&io, handle, &wrapper);

    EXPECT_EQ(guiding.Guide(2), 0);
    EXPECT_EQ(guiding.StopGuiding(), 0);

    const auto sent = Sent();
    // Has to stop the test on a mismatch, because the lines below index both new messages.
    ASSERT_EQ(sent.size(), before + 2);
    EXPECT_EQ(sent[before].methodId, 1401);
    // The first four bytes are 0x40000000 with the least significant byte first, and the direction
    // 2 follows in the same order. The stop message starts with the same four bytes but has no
    // direction and is 8 bytes long instead of 12.
    EXPECT_EQ(sent[before].payload,
              (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x40, 0x02, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sent[before + 1].methodId, 1404);
    EXPECT_EQ(sent[before + 1].payload, (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x40, 0, 0, 0, 0}));
    EXPECT_EQ(guiding.GetGuideState(), -1);
}
