/*
 * Checks the Zelk lens control against a simulated lens, from the bytes of a single exchange up to
 * whole initialisation runs with injected failures. The fixture gives the simulated lens known end
 * stops and aperture limits, and turns the journal into a short list of request codes and waits
 * that the tests compare. InitializeLens has to succeed before the other operations do anything,
 * because it finds the limits that moves are checked against. The lens lock rule differs from that
 * of a guide pulse: an exchange holds the I/O lock, while the waits for the motors leave it free.
 */
#include "camera/controls/lens/LensControlZelk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sim/usb/SimZelkLens.h"
#include "support/camera/Fx2ControlFixture.h"
#include "support/common/HexText.h"
#include "support/common/LockHolder.h"

using namespace VexaCore;
using namespace VexaTest;
using VexaSim::SimZelkLens;

namespace {

// The raw positions of the two end stops and the aperture limits of the lens in these tests:
// the focus limits read back as 100 (at 0x06) and 1000 (at 0x05), the aperture from 16 (A2, the
// fully open one) to 40 (A3).
constexpr uint16_t FirstStop = 1000;
// The lower of the two stops and the place where a normal initialisation ends, which is why the
// focus reads 100 right after it.
constexpr uint16_t OtherStop = 100;
// GetLensLimits reports the aperture with the larger number first, 40 then 16, but the focus with
// the smaller first, 100 then 1000.
constexpr int ApertureOne = 40;
constexpr int ApertureTwo = 16;

}   // namespace

class LensControl : public Fx2ControlFixture
{
protected:
    Fx2CameraRig& BeginLens()
    {
        // The rig comes first because the model belongs to its controller. The limits are set
        // before any lens control runs, since initialisation reads them from the model.
        Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeZelk);
        Model().SetEndStops(FirstStop, OtherStop);
        Model().SetApertureLimits(ApertureOne, ApertureTwo);
        return rig;
    }

    // Looked up at each call and not kept, so it follows the current rig when a test begins a new
    // one.
    SimZelkLens& Model() { return *Rig().Controller().Lens(); }

    LensControlZelk MakeLens()
    {
        // Needs a rig that has begun, and is built on pointers into it, so the lens must not be
        // used after that rig is gone.
        return LensControlZelk(&Rig().io, &Rig().devices->spi, Rig().commands.get());
    }

    // The lens exchanges and the waits, in order: each request as its L0 in hex ("C0"), the
    // ready probe as "probe", a wait as "Sleep <ms>".
    std::vector<std::string> LensSteps()
    {
        std::vector<std::string> steps;
        for (const JournalEntry& entry : Rig().journal.Entries()) {
            // Works for the whole journal in order, so the position of a wait between two requests
            // can be compared too.
            if (entry.op == "Sleep") {
                steps.push_back("Sleep " + std::to_string(entry.ints.at(0)));
            } else if (entry.fake == "Camera" && entry.bytes.size() > 12) {
                // Room for two hex digits and the terminating zero. Byte 8 is the first one after
                // the eight-byte frame header; the size check above makes bytes 8 and 12 readable.
                char code[8];
                std::snprintf(code, sizeof code, "%02X", entry.bytes[8]);
                // The probe has a first data byte of 0, so it is recognised by 0x0A in data byte
                // 4, which is byte 12 of the frame. Another request starting with 0 would appear
                // as "00".
                const bool probe = entry.bytes[8] == 0 && entry.bytes[12] == 0x0A;
                steps.push_back(probe ? "probe" : code);
            }
        }
        return steps;
    }

    // The lens data of the last exchange, as the frame carried it.
    std::string LastData()
    {
        const std::vector<std::string> frames = Rig().Frames();
        // A byte takes three characters in the frame text, two digits and a space, so the eight
        // header bytes end at character 24. A missing or short frame gives an empty string instead
        // of an exception from substr.
        return frames.empty() || frames.back().size() < 24 ? "" : frames.back().substr(24);
    }
};

TEST_F(LensControl, EachExchangeIsOneFrameOfSixteenDataBytesAndASixteenByteRead)
{
    Fx2CameraRig& rig = BeginLens();
    auto sleeps = rig.journal.CaptureSleeps();
    LensControlZelk lens = MakeLens();
    ASSERT_EQ(lens.InitializeLens(), 0);
    // The rig's journal and the bus trace are separate records, and both still hold the traffic of
    // the initialisation.
    rig.ClearTraffic();
    bus.ClearTrace();

    int focus = 0;
    EXPECT_EQ(lens.GetLensFocus(&focus), 0);

    EXPECT_EQ(rig.Frames(),
              std::vector<std::string>{"43 00 4D 00 44 00 85 00 C0 00 00 00 00 00 "
                                       "00 00 00 00 00 00 00 00 00 00"});
    std::vector<std::string> transfers;
    // Keeps the transfers of the two data endpoints. By the USB rule that bit 7 marks the
    // direction, 0x02 goes to the camera and 0x88 comes from it.
    for (const VexaSim::SimCall& call : bus.Calls(VexaSim::SimCallKind::BulkTransfer))
        if (call.endpoint == 0x02 || call.endpoint == 0x88)
            transfers.push_back(std::to_string(call.endpoint) + ": " + std::to_string(call.length));
    ASSERT_FALSE(transfers.empty());
    // The 24 bytes are the 8 of the header and the 16 of the lens data.
    EXPECT_EQ(transfers.front(), "2: 24");
    EXPECT_EQ(rig.Board().WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Requests(); }).back(),
              16u);
    EXPECT_EQ(focus, OtherStop);

    struct Row
    {
        const char* name;
        std::function<int(LensControlZelk&)> call;
        std::string data;   // the last exchange's first six data bytes
    };
    // The rows build on each other, because the lens is sent the difference to where it stands.
    // From 100 to 400 is +300, or 0x012C, sent as 01 and 2C; from 400 to 399 is -1, sent as FF and
    // FF. The aperture goes from 16 to 19 and back, with steps 03 and FD. Changing the order of
    // the rows changes the expected bytes.
    const Row rows[] = {
        {"focus +300", [](LensControlZelk& l) { return l.SetLensFocus(OtherStop + 300); },
         "44 00 01 00 2C 00"},
        {"focus -1", [](LensControlZelk& l) { return l.SetLensFocus(OtherStop + 299); },
         "44 00 FF 00 FF 00"},
        {"aperture step +3", [](LensControlZelk& l) { return l.SetLensAperture(ApertureTwo + 3); },
         "07 00 13 00 03 00"},
        {"aperture step -3", [](LensControlZelk& l) { return l.SetLensAperture(ApertureTwo); },
         "07 00 13 00 FD 00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(lens), 0);
        // Six bytes as text: twelve digits and the five spaces between them.
        EXPECT_EQ(LastData().substr(0, 17), row.data);
    }
    EXPECT_EQ(Model().Position(), OtherStop + 299);
    EXPECT_EQ(Model().Aperture(), ApertureTwo);
}

TEST_F(LensControl, TheReadyProbeIsDataByteFourAlone)
{
    Fx2CameraRig& rig = BeginLens();
    auto sleeps = rig.journal.CaptureSleeps();
    // With 0 the model never becomes ready, so initialisation gives up with 6 and the first frame
    // is certain to be a probe.
    Model().ReadyFromProbe(0);
    LensControlZelk lens = MakeLens();

    EXPECT_EQ(lens.InitializeLens(), 6);

    const std::vector<std::string> frames = rig.Frames();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front(),
              "43 00 4D 00 44 00 85 00 00 00 00 00 0A 00 00 00 00 00 00 00 00 00 00 00");
}

// Values up to 0x8000 are taken as they are, and above that 65535 is subtracted: 0x8001 is 32769 -
// 65535 = -32766 and 0xFFFE is -1. Both 0x0000 and 0xFFFF therefore read as 0.
TEST_F(LensControl, TheFocusPositionIsDecodedFromItsTwoAnswerBytes)
{
    struct Row
    {
        uint16_t raw;
        int position;
    };
    const Row rows[] = {{0x0000, 0},      {0x1234, 4660}, {0x8000, 32768},
                        {0x8001, -32766}, {0xFFFE, -1},   {0xFFFF, 0}};
    Fx2CameraRig& rig = BeginLens();
    auto sleeps = rig.journal.CaptureSleeps();
    LensControlZelk lens = MakeLens();
    ASSERT_EQ(lens.InitializeLens(), 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.raw);
        // The high byte goes first. The same value is then read through a whole exchange, which
        // shows that GetLensFocus takes the two bytes in that order.
        EXPECT_EQ(LensControlZelk::DecodeFocus(static_cast<unsigned char>(row.raw >> 8),
                                               static_cast<unsigned char>(row.raw & 0xFF)),
                  row.position);
        Model().SetPosition(row.raw);
        // Not among the expected positions, so a read that leaves it untouched is noticed.
        int position = 12345;
        EXPECT_EQ(lens.GetLensFocus(&position), 0);
        EXPECT_EQ(position, row.position);
    }
}

TEST_F(LensControl, InitialisationFollowsTheLensThroughEachScript)
{
    struct Row
    {
        const char* name;
        std::function<void(SimZelkLens&)> script;
        int result;
        std::vector<std::string> steps;   // empty: not compared
        int waits;   // of 1200 ms
        int apertureRequests;
    };
    // For each end the lens is probed, driven, given 1200 ms and asked for its status with 90;
    // after one more probe, C0 reads the position reached. 05 drives to the stop at 1000 and 06 to
    // the one at 100. The aperture requests B0 and 13 come last.
    const std::vector<std::string> normal = {"probe", "05", "Sleep 1200", "90", "probe",
                                             "C0",    "06", "Sleep 1200", "90", "probe",
                                             "C0",    "B0", "13"};
    // Equal stops use ten waits, which is five attempts of two, and are then accepted. A missing
    // drive status costs one extra wait, 3 instead of 2, and a busy answer one extra B0. In the
    // normal order B0 is the tenth exchange without counting the waits, hence FailReply(10).
    const Row rows[] = {
        {"normal", [](SimZelkLens&) {}, 0, normal, 2, 1},
        {"never ready", [](SimZelkLens& m) { m.ReadyFromProbe(0); }, 6,
         std::vector<std::string>(10, "probe"), 0, 0},
        {"ready at the third probe", [](SimZelkLens& m) { m.ReadyFromProbe(3); }, 0, {}, 2, 1},
        {"0x88 once", [](SimZelkLens& m) { m.AnswerBusy(1); }, 0, {}, 2, 2},
        {"equal end stops", [](SimZelkLens& m) { m.SetEndStops(500, 500); }, 0, {}, 10, 1},
        {"no 0x10 on try 1", [](SimZelkLens& m) { m.FailDriveStatus(1); }, 0, {}, 3, 1},
        {"failing 0xB0", [](SimZelkLens& m) { m.FailReply(10); }, 6, {}, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new rig for each row, so that neither a script nor a moved motor carries over into the
        // next.
        Fx2CameraRig& rig = BeginLens();
        auto sleeps = rig.journal.CaptureSleeps();
        row.script(Model());
        LensControlZelk lens = MakeLens();

        EXPECT_EQ(lens.InitializeLens(), row.result);

        const std::vector<std::string> steps = LensSteps();
        if (!row.steps.empty()) {
            EXPECT_EQ(steps, row.steps);
        }
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "Sleep 1200"), row.waits);
        EXPECT_EQ(std::count(steps.begin(), steps.end(), "B0"), row.apertureRequests);
        // The two lists check opposite rules: no exchange without the lock, and no wait while
        // holding it, so other camera traffic can run during the 1200 ms.
        EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
        EXPECT_EQ(LockedSleeps(), std::vector<std::string>{});
        int a1 = -1, a2 = -1, f1 = -1, f2 = -1;
        if (row.result != 0) {
            // After a failed initialisation the lens counts as uninitialised, and there are no
            // limits to compare.
            EXPECT_EQ(lens.GetLensLimits(&a1, &a2, &f1, &f2), 6);
            continue;
        }
        ASSERT_EQ(lens.GetLensLimits(&a1, &a2, &f1, &f2), 0);
        EXPECT_EQ(a1, ApertureOne);
        EXPECT_EQ(a2, ApertureTwo);
        const bool equal = row.name == std::string("equal end stops");
        EXPECT_EQ(f1, equal ? 500 : OtherStop);
        EXPECT_EQ(f2, equal ? 500 : FirstStop);
        int aperture = -1;
        EXPECT_EQ(lens.GetLensAperture(&aperture), 0);
        EXPECT_EQ(aperture, ApertureTwo);
        EXPECT_EQ(Model().Aperture(), ApertureTwo) << "opened fully";
    }
}

// The values passed to the setters lie within the limits of this lens, so the 6 comes from the
// missing initialisation and not from a range check.
TEST_F(LensControl, BeforeInitialisationEveryOperationAnswersSixWithoutTraffic)
{
    Fx2CameraRig& rig = BeginLens();
    LensControlZelk lens = MakeLens();
    // One variable serves as the target of every getter; it must still be 77 at the end, since a
    // refused call writes nothing.
    int value = 77;
    EXPECT_EQ(lens.SetLensAperture(16), 6);
    EXPECT_EQ(lens.GetLensAperture(&value), 6);
    EXPECT_EQ(lens.SetLensFocus(500), 6);
    EXPECT_EQ(lens.GetLensFocus(&value), 6);
    EXPECT_EQ(lens.GetLensLimits(&value, &value, &value, &value), 6);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(rig.Steps(), std::vector<std::string>{});
    EXPECT_EQ(rig.io.LockCount(), 0);
}

TEST_F(LensControl, MovesCheckTheirRangeWaitForTheMotorsAndHandleFailedExchanges)
{
    Fx2CameraRig& rig = BeginLens();
    auto sleeps = rig.journal.CaptureSleeps();
    LensControlZelk lens = MakeLens();
    ASSERT_EQ(lens.InitializeLens(), 0);
    rig.ClearTraffic();

    // One step beyond each of the four limits. The refusal comes before any request, so not even
    // the focus position is read.
    EXPECT_EQ(lens.SetLensAperture(ApertureTwo - 1), 1);
    EXPECT_EQ(lens.SetLensAperture(ApertureOne + 1), 1);
    EXPECT_EQ(lens.SetLensFocus(OtherStop - 1), 1);
    EXPECT_EQ(lens.SetLensFocus(FirstStop + 1), 1);
    EXPECT_EQ(LensSteps(), std::vector<std::string>{});

    // The current aperture still moves, by a step of 0.
    EXPECT_EQ(lens.SetLensAperture(ApertureTwo), 0);
    // An aperture move needs no position request before it and waits 250 ms, unlike a focus move.
    EXPECT_EQ(LensSteps(), (std::vector<std::string>{"07", "Sleep 250"}));
    EXPECT_EQ(LastData().substr(0, 17), "07 00 13 00 00 00");

    rig.ClearTraffic();
    EXPECT_EQ(lens.SetLensFocus(600), 0);
    // The focus is read first to work out the step, here 600 - 100 = 500, and the long wait
    // follows the move.
    EXPECT_EQ(LensSteps(), (std::vector<std::string>{"C0", "44", "Sleep 1200"}));
    EXPECT_EQ(Model().Position(), 600);

    // A failed focus exchange answers 4; the lens stays initialised.
    rig.ClearTraffic();
    // The count starts at the next exchange: 1 loses the reply to C0, so no move is sent; 2 lets
    // C0 pass and loses the reply to 44. Neither case waits for the motor.
    Model().FailReply(1);
    EXPECT_EQ(lens.SetLensFocus(700), 4);
    Model().FailReply(2);
    EXPECT_EQ(lens.SetLensFocus(700), 4);
    EXPECT_EQ(LensSteps(), (std::vector<std::string>{"C0", "C0", "44"}));
    Model().FailReply(1);
    int focus = -1;
    EXPECT_EQ(lens.GetLensFocus(&focus), 4);
    EXPECT_EQ(focus, -1);
    EXPECT_EQ(lens.GetLensFocus(&focus), 0);
    EXPECT_EQ(focus, 700) << "the step was sent, only its reply was lost";

    // A failed aperture exchange answers 4, and the lens must be initialised again.
    Model().FailReply(1);
    // The target 17 is within the limits, so 4 reports the exchange. The next call answers 6, and
    // the focus is refused too, because the lens has one initialised state for both motors.
    EXPECT_EQ(lens.SetLensAperture(ApertureTwo + 1), 4);
    EXPECT_EQ(lens.SetLensAperture(ApertureTwo + 1), 6);
    EXPECT_EQ(lens.GetLensFocus(&focus), 6);

    EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
    EXPECT_EQ(LockedSleeps(), std::vector<std::string>{});
    EXPECT_TRUE(rig.io.Balanced());
}

TEST_F(LensControl, AnExchangeWaitsForTheIOLockThatAnotherThreadHolds)
{
    Fx2CameraRig& rig = BeginLens();
    auto sleeps = rig.journal.CaptureSleeps();
    LensControlZelk lens = MakeLens();
    ASSERT_EQ(lens.InitializeLens(), 0);
    rig.ClearTraffic();
    LockHolder holder(rig.io);
    holder.WaitUntilHeld();
    // Taken before the reading thread starts, so its request for the lock shows against this
    // count.
    const int locks = rig.io.LockCount();

    int focus = -1;
    int result = -1;
    std::thread reading([&] { result = lens.GetLensFocus(&focus); });
    // Shows that the thread has reached the lock before the journal is checked; otherwise an empty
    // journal could just mean that it had not started. A failure must not leave the test here,
    // because destroying a thread that was not joined ends the program.
    EXPECT_TRUE(WaitUntilAskedForTheLock(locks));
    EXPECT_EQ(rig.journal.Size(), 0u) << "nothing reached the bridge";

    // The release has to come before the join, or the two threads would wait for each other. The
    // result and the focus are read after the join, when the other thread can no longer write
    // them.
    holder.Release();
    reading.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(focus, OtherStop);
    EXPECT_EQ(rig.CommandNames(), std::vector<std::string>{"Parallel 85"});
    EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
}
