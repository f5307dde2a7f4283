/*
 * Checks how the exposure control arms an external trigger, waits for it, aborts the wait and
 * releases the trigger at download, for camera families that differ in reply length and in the
 * device they use. Each test queues the camera's replies on the command or SPI fake, clears the
 * journal so that setup traffic does not count, runs one step and compares the recorded calls in
 * order. The fixture's info carries an abort into the wait, and hooks on the fakes set it at a
 * chosen poll. Most tests loop over a table, so state left by one row has to be cleared for the
 * next.
 */
#include "exposure/fx2/ExposureControlBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exposure/records/IExposureResult.h"
#include "support/exposure/Fx2ExposureFixture.h"

using namespace VexaTest;
using VexaCore::VexaCameraType;

namespace {

constexpr VexaCameraType Vym = VexaCameraType::CameraTypeVym;
constexpr VexaCameraType Zelk = VexaCameraType::CameraTypeZelk;
constexpr VexaCameraType Brivo = VexaCameraType::CameraTypeBrivo;
constexpr VexaCameraType SciCam = VexaCameraType::CameraTypeSciCam;
constexpr VexaCameraType SonySci = VexaCameraType::CameraTypeSonySci;

// One answer of the camera to a poll: its bytes, or nothing (the read fails).
struct Poll
{
    // False makes the fake's read fail, which the wait retries. A byte of 0 that does arrive is a
    // reply, and ends the wait.
    bool came = true;
    WireBytes bytes;
};

Poll Says(std::initializer_list<unsigned char> bytes)
{
    return {true, WireBytes(bytes)};
}

const Poll Silent{false, {}};

}   // namespace

class Trigger : public Fx2ExposureFixture
{
protected:
    // The camera's answers to the wait's polls, in order: over the command device for the pin
    // families, as the second byte of the SPI exchange for SonySci (after an abort exchange
    // before each, when the wait is aborted throughout).
    void Answer(VexaCameraType type, const std::vector<Poll>& polls, bool aborting = false)
    {
        for (const Poll& poll : polls) {
            // In an aborted wait each cycle sends the abort message before it polls, and that
            // exchange uses up a reply too. Without this filler it would take the answer meant for
            // the poll.
            if (type == SonySci && aborting)
                spi.Script().Push("Transfer", FakeAnswer::Reply({0, 0}));
            if (type == SonySci) {
                // SonySci status is a single byte, so just the first byte of a poll is used: {'W',
                // 0} goes out as {0, 'W'}. That lets one list of polls serve both Zelk and
                // SonySci.
                spi.Script().Push(
                    "Transfer",
                    FakeAnswer::Reply({0, poll.bytes.empty() ? uint8_t{0} : poll.bytes[0]},
                                      poll.came));
            } else {
                commands.Reply("ReadResponse", poll.bytes, poll.came);
            }
        }
    }

    // 100 by 10 pixels at two bytes each make the 2000 bytes that the downloads below serve.
    ExposureFields fields = ExposureFields::Whole(100, 10);
};

TEST_F(Trigger, ArmingWaitsForTheCamerasConfirmationBeforeItRaisesThePin)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        std::vector<WireBytes> answers;
        bool armed;
        std::vector<std::string> traffic;
    };
    // The expected traffic has the pin made an output first and raised second. A row that fails to
    // arm lists neither call, so the pin must stay untouched without a confirmation.
    const std::string pinOut = "FX2.SetBitDirection(6, 1)";
    const std::string pinHigh = "FX2.SetBit(6, 1)";
    // clang-format off
    const Row rows[] = {
        {"confirmed at the second try", Vym, {{'X'}, {'I'}}, true,
         {"Command.SendCommandBytePoll(61, 1, 73, 10, 1, 20)", pinOut, pinHigh}},
        {"ten wrong answers", Vym, std::vector<WireBytes>(10, WireBytes{'W'}), false,
         {"Command.SendCommandBytePoll(61, 1, 73, 10, 1, 20)"}},
        {"Zelk confirms with the word I, 0", Zelk, {{'I', 0}}, true,
         {"Command.SendCommandBytePoll(61, 1, 73, 10, 2, 20)", pinOut, pinHigh}},
        {"Zelk I, 1 is no confirmation", Zelk, std::vector<WireBytes>(10, WireBytes{'I', 1}), false,
         {"Command.SendCommandBytePoll(61, 1, 73, 10, 2, 20)"}},
        {"SonySci arms over the command device too", SonySci, {{'I'}}, true,
         {"Command.SendCommandBytePoll(61, 1, 73, 10, 1, 20)", pinOut, pinHigh}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(row.type);
        Control().InitExposure(&fields, 0.1f);
        // A row that never confirms queues ten wrong answers, one for each of the ten tries the
        // command is given.
        for (const WireBytes& answer : row.answers)
            commands.Reply("SendCommandBytePoll", answer);
        journal.Clear();

        EXPECT_EQ(Control().InitWaitForTrigger(), row.armed);

        EXPECT_EQ(Traffic(), row.traffic);
        if (row.armed) {
            EXPECT_TRUE(fx2.IsOutput(6) && fx2.Latch(6));
        }
        // The thread reads the error from the download's result. A read request in between
        // would reset the result and drop it, as the thread's triggered path never sends one.
        ServeZeros(2000);
        // The failed arming returns false and also leaves its error for this later result, so the
        // two must agree in each row.
        EXPECT_EQ(Control().DownloadExposure(&info)->AwaitingTriggerError(), !row.armed);
    }
}

TEST_F(Trigger, TheWaitEndsOnTheTriggerTheAbortAReplyItDoesNotKnowOrTenSilentPolls)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        std::vector<Poll> polls;
        int abortAfterPolls;   // 0: no abort
        bool fired;
        // Expected sleeps in order: 20 then 100 after a W, 100 after a silent poll, and none after
        // the reply that ends the wait. W, W, T thus gives 20, 100, 20, 100.
        std::vector<int> sleeps;
    };
    // The tenth silent poll in a row gives up at once, so ten silent polls sleep nine times.
    const std::vector<int> nineRetries(9, 100);
    std::vector<Poll> nineSilent(9, Silent);
    std::vector<Poll> nineSilentThenT = nineSilent;
    nineSilentThenT.push_back(Says({'T'}));
    std::vector<Poll> tenSilent(10, Silent);
    const Row rows[] = {
        {"W, W, T", Vym, {Says({'W'}), Says({'W'}), Says({'T'})}, 0, true, {20, 100, 20, 100}},
        {"Zelk W, 0 then T, 0", Zelk, {Says({'W', 0}), Says({'T', 0})}, 0, true, {20, 100}},
        {"Zelk W, 1 is no status", Zelk, {Says({'W', 1})}, 0, false, {}},
        {"nine silent polls, then T", Brivo, nineSilentThenT, 0, true, nineRetries},
        {"ten silent polls", SciCam, tenSilent, 0, false, nineRetries},
        {"silence, W, then nine silent polls and T", Vym,
         [&] {
             // Ten polls are silent in all, but the W after the first starts the count again. The
             // nine that follow stay below the limit, and the T is still read.
             std::vector<Poll> p = {Silent, Says({'W'})};
             p.insert(p.end(), nineSilentThenT.begin(), nineSilentThenT.end());
             return p;
         }(),
         0, true,
         [&] {
             // 100 for the first silence, 20 and 100 for the W, then nine times 100.
             std::vector<int> s = {100, 20, 100};
             s.insert(s.end(), nineRetries.begin(), nineRetries.end());
             return s;
         }()},
        {"A on a pin family", Vym, {Says({'A'})}, 0, false, {}},
        {"I on a pin family", Zelk, {Says({'I', 0})}, 0, false, {}},
        {"A on SonySci, which integrates", SonySci, {Says({'A'})}, 0, true, {}},
        {"I on SonySci", SonySci, {Says({'I'})}, 0, true, {}},
        {"SonySci W then T", SonySci, {Says({'W'}), Says({'T'})}, 0, true, {20, 100}},
        {"an unknown reply", SciCam, {Says({'X'})}, 0, false, {}},
        {"no reply byte at all", Vym, {Says({0})}, 0, false, {}},
        {"an abort during W, then the camera's A",
         Vym,
         {Says({'W'}), Says({'A'})},
         1,
         false,
         {20, 100}},
        {"an abort during W that the camera ignores",
         Zelk,
         {Says({'W', 0}), Says({'W', 0}), Says({'T', 0})},
         1,
         true,
         {20, 100, 20, 100}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(row.type);
        // An abort set in one row must not reach the next.
        info.Reset();
        Answer(row.type, row.polls);
        int polls = 0;
        // The count is 1 at the first poll, so an abortAfterPolls of 0 never matches. An abort
        // alone does not decide the result: the Zelk row that ignores it goes on through W to T
        // and still fires.
        const auto countPoll = [&](FakeCall&) {
            if (++polls == row.abortAfterPolls)
                info.Abort();
        };
        commands.Script().OnCall("ReadResponse", countPoll);
        spi.Script().OnCall("Transfer", [&](FakeCall& call) {
            // Counts the status polls only; the abort message, whose second byte is 0x0B, goes
            // over the same Transfer call.
            if (call.bytes.size() == 2 && call.bytes[1] == 0x0C)
                countPoll(call);
        });
        clock->ClearSleeps();

        EXPECT_EQ(Control().WaitForTrigger(&info), row.fired);

        EXPECT_EQ(clock->Sleeps(), row.sleeps);
        // The hooks refer to this pass's polls and row, so they have to go before those do.
        commands.Script().OnCall("ReadResponse", nullptr);
        spi.Script().OnCall("Transfer", nullptr);
    }
}

TEST_F(Trigger, AnAbortDrivesThePinLowOrSendsTheAbortMessageAndTheReplyIsStillRead)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        std::vector<std::string> traffic;
        // The bytes sent over SPI, in order: poll, abort, poll. Pin families expect none.
        std::vector<WireBytes> spiMessages;
    };
    // clang-format off
    const Row rows[] = {
        {"Vym", Vym,
         {"Command.ReadResponse(1)", "Platform.Sleep(20)", "Platform.Sleep(100)",
          "FX2.SetBit(6, 0)", "Command.ReadResponse(1)"},
         {}},
        {"Zelk reads two bytes", Zelk,
         {"Command.ReadResponse(2)", "Platform.Sleep(20)", "Platform.Sleep(100)",
          "FX2.SetBit(6, 0)", "Command.ReadResponse(2)"},
         {}},
        {"SonySci over SPI", SonySci,
         {"SPI.Transfer(2, 2 bytes)", "Platform.Sleep(20)", "Platform.Sleep(100)",
          "SPI.Transfer(2, 2 bytes)", "SPI.Transfer(2, 2 bytes)"},
         {{0x00, 0x0C}, {0x00, 0x0B}, {0x00, 0x0C}}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(row.type);
        info.Reset();
        // The camera answers W, then (cancelled) X: a reply the wait does not know.
        Answer(row.type, {Says({'W', 0}), Says({'X', 0})});
        // The cancel lands during the sleeps after the W: the next cycle sees it first.
        const auto abortAfterFirstPoll = [&](FakeCall&) { info.Abort(); };
        commands.Script().OnCall("ReadResponse", abortAfterFirstPoll);
        spi.Script().OnCall("Transfer", abortAfterFirstPoll);
        journal.Clear();

        // The abort is followed by one more poll, and it is the unknown reply to that poll that
        // ends the wait as not fired.
        EXPECT_FALSE(Control().WaitForTrigger(&info));

        EXPECT_EQ(Traffic(), row.traffic);
        std::vector<WireBytes> messages;
        // The traffic text gives only the size of an exchange, so poll and abort look alike there;
        // the bytes tell them apart.
        for (const JournalEntry& entry : journal.Entries("SPI.Transfer"))
            messages.push_back(entry.bytes);
        EXPECT_EQ(messages, row.spiMessages);
        commands.Script().OnCall("ReadResponse", nullptr);
        spi.Script().OnCall("Transfer", nullptr);
    }
}

TEST_F(Trigger, ADownloadRequestedAsAwaitingATriggerReleasesItAsTheFamilyDoes)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        std::vector<std::string> prepare;   // before the first read
        std::vector<std::string> release;
        // Bytes to serve for the download. Brivo needs two bytes plus the whole sensor at two
        // bytes a pixel, whatever the size in fields; the others need just the 2000 bytes of the
        // 100 by 10 area.
        int64_t frame;
    };
    const std::string input = "FX2.SetBitDirection(6, 0)";
    // clang-format off
    const Row rows[] = {
        {"Vym", Vym, {}, {input, "Command.SendCommandBytePoll(61, 0, 79, 10, 1, 20)"}, 2000},
        {"Zelk polls two bytes", Zelk, {},
         {input, "Command.SendCommandBytePoll(61, 0, 79, 10, 2, 20)"}, 2000},
        {"Brivo", Brivo, {"FX2.GetBit(4)"},
         {input, "Command.SendCommandBytePoll(61, 0, 79, 10, 1, 20)"},
         2 + 2 * SensorWidth * SensorHeight},
        {"SciCam", SciCam, {"FX2.GetBit(1)"},
         {input, "Command.SendCommandBytePoll(61, 0, 79, 10, 1, 20)"}, 2000},
        {"SonySci releases nothing", SonySci, {}, {}, 2000},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The second pass shows that the release comes from the awaiting flag alone, as everything
        // else is the same.
        for (bool awaiting : {true, false}) {
            SCOPED_TRACE(awaiting ? "awaiting a trigger" : "not awaiting one");
            Make(row.type);
            Control().InitExposure(&fields, 0.1f);
            Control().SendReadCCD(0.1f, false, &fields, awaiting);
            ServeZeros(row.frame);
            // Drops the traffic of the read request, so that the list starts with the download.
            journal.Clear();

            EXPECT_TRUE(Control().DownloadExposure(&info)->Success());

            std::vector<std::string> expected = row.prepare;
            if (awaiting)
                expected.insert(expected.end(), row.release.begin(), row.release.end());
            // The expected lists hold only FX2 and command calls, so parallel port and platform
            // entries are left out of the comparison.
            EXPECT_EQ(Traffic({"Par", "Platform"}), expected);
        }
    }
}

TEST_F(Trigger, GivenTheCameraIOEveryDeviceStepHoldsItAndNoSleepDoes)
{
    for (VexaCameraType type : {Vym, Zelk, SonySci}) {
        SCOPED_TRACE(static_cast<int>(type));
        Make(type);
        Control().SetCameraIO(&io);
        info.Reset();
        commands.Reply("SendCommandBytePoll", type == Zelk ? WireBytes{'I', 0} : WireBytes{'I'});
        // The abort is set before the wait starts, so all four cycles see it, and SonySci needs a
        // filler reply for each.
        Answer(type, {Silent, Says({'W', 0}), Says({'W', 0}), Says({'T', 0})}, true);
        journal.Clear();
        // Setup may take the lock as well, so only the difference from here on is compared.
        const int locksBefore = io.LockCount();

        ASSERT_TRUE(Control().InitWaitForTrigger());
        info.Abort();
        EXPECT_TRUE(Control().WaitForTrigger(&info)) << "the camera ignored the abort";
        Control().AbortDownload();

        size_t sleeps = 0;
        for (const JournalEntry& entry : journal.Entries()) {
            SCOPED_TRACE(entry.Describe());
            if (entry.fake == "Platform") {
                ++sleeps;
                EXPECT_FALSE(entry.ioHeld) << "a sleep held the I/O lock";
            } else {
                EXPECT_TRUE(entry.ioHeld);
            }
        }
        // One sleep after the silence, two after each W and none after the T: 1 + 2 + 2 = 5.
        EXPECT_EQ(sleeps, 5u);
        EXPECT_TRUE(io.Balanced());
        // A SonySci cycle makes two exchanges, abort and poll, but may take the lock only once for
        // both.
        EXPECT_EQ(io.LockCount() - locksBefore, 1 + 4 + 1) << "arming, four poll cycles, the abort";
    }
}

TEST_F(Trigger, AbortDownloadActsUnlessTheReadAwaitsATrigger)
{
    struct Row
    {
        VexaCameraType type;
        bool awaiting;
        std::vector<std::string> traffic;
    };
    // clang-format off
    const Row rows[] = {
        {Vym, false, {"FX2.SetBit(6, 0)"}},
        {Vym, true, {}},
        {SonySci, false, {"SPI.Transfer(2, 2 bytes)"}},
    };
    // clang-format on
    for (const Row& row : rows) {
        // The last digit is the awaiting flag, which tells the two Vym rows apart.
        SCOPED_TRACE(static_cast<int>(row.type) * 10 + row.awaiting);
        Make(row.type);
        Control().InitExposure(&fields, 0.5f);
        Control().SendReadCCD(0.5f, false, &fields, row.awaiting);
        // The length has to be above zero here, or the check for zero at the end would prove
        // nothing.
        ASSERT_GT(Control().GetLastExposureLength(), 0.0f);
        journal.Clear();

        Control().AbortDownload();

        EXPECT_EQ(Traffic(), row.traffic);
        // The length is cleared even when the read awaits a trigger and no device is touched.
        EXPECT_EQ(Control().GetLastExposureLength(), 0.0f);
    }
}
