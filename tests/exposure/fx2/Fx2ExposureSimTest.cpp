/*
 * Runs exposure controls from InitExposure to the downloaded pixels against a simulated FX2 board,
 * so that the checks reach the commands on the wire and the words in the image buffer. A test arms
 * an image in the simulator, starts the exposure by a read-out request or a trigger, downloads it
 * and compares the result with what the camera was told to send. Image and trigger scripts have to
 * be in place before the step that uses them. Further tests add faults, ready pins, the drain
 * after the image and a second thread that competes for the camera I/O lock.
 */
#include "exposure/fx2/ExposureControlBase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/usb/BulkReadLimit.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/records/IExposureResult.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimFx2Board.h"
#include "sim/usb/SimFx2GuideModel.h"
#include "support/exposure/Fx2ExposureRigFixture.h"

using namespace VexaTest;
using VexaCore::VexaCameraType;
using VexaSim::SimFx2ImageSpec;
using VexaSim::SimFx2ImageStream;
using VexaSim::SimFx2PixelForm;
using VexaSim::SimFx2ReadOut;

namespace {

constexpr VexaCameraType Vym = VexaCameraType::CameraTypeVym;
constexpr VexaCameraType Zelk = VexaCameraType::CameraTypeZelk;
constexpr VexaCameraType Brivo = VexaCameraType::CameraTypeBrivo;
constexpr VexaCameraType SciCam = VexaCameraType::CameraTypeSciCam;
constexpr VexaCameraType SonySci = VexaCameraType::CameraTypeSonySci;

// The simulator's pattern when a spec sets none; Expected builds its words from the same function.
uint16_t P(int x, int y)
{
    return SimFx2ImageStream::DefaultPattern(x, y);
}

// The words an image of w x h pixels holds after a correct download, from the pattern at
// (x0 + x, y0 + y).
std::vector<uint16_t> Expected(SimFx2PixelForm form, int w, int h, int x0 = 0, int y0 = 0)
{
    // Pre-charge puts two words per pixel, the first with its top bit flipped. An 8-bit pixel
    // fills both bytes of its word, as 0xAB x 257 = 0xABAB. The other forms, oversampled included,
    // end as one plain word.
    std::vector<uint16_t> words;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint16_t p = P(x0 + x, y0 + y);
            if (form == SimFx2PixelForm::PreCharge)
                words.push_back(static_cast<uint16_t>(p ^ 0x8000));
            words.push_back(form == SimFx2PixelForm::EightBit ? (p & 0xFF) * 257 : p);
        }
    return words;
}

// Restores the process-wide read limit.
struct ReadLimitGuard
{
    // Done in a destructor because an ASSERT leaves the test early, and the limit would then stay
    // changed for later tests in the process.
    ~ReadLimitGuard() { VexaCore::BulkReadLimit::Set(VexaCore::BulkReadLimit::Default); }
};

}   // namespace

class Fx2ExposureSim : public Fx2ExposureRigFixture
{};

TEST_F(Fx2ExposureSim, EachFamilyAsksForItsGeometryAndReceivesThePatternInEveryForm)
{
    struct Size
    {
        int width;
        int height;
    };
    struct Row
    {
        const char* name;
        VexaCameraType type;
        std::function<void(ExposureFields&)> set;
        SimFx2PixelForm form;
        Size sent;   // pixels the camera sends: the image, or Brivo's whole sensor
        Size image;
        // Brivo sends the whole sensor and the window is cut out on the computer, so the expected
        // pattern starts at the window's corner, 10 and 20. The other rows have the simulator send
        // the window itself, counted from 0.
        int x0;   // where the image lies in what was sent
        int y0;
        // With 0.05 s the time is 14 for Vym (5 steps of 10 ms plus 9), 146 for Brivo (0.05 x
        // 3,000,000 / 1024 = 146.5, cut) and 50 for the rest. Vym is sent starts one higher than
        // asked, 11 and 21 in its window rows; Brivo is sent zeros, since it gets no window.
        SimFx2ReadOut readOut;   // time, bins, start, size; flags masked by flagMask
        int flagMask;
        size_t uncheckedTail;   // pixels at the end a family leaves as they were
    };
    const auto none = [](ExposureFields&) {};
    const auto window = [](ExposureFields& f) {
        f.xBin = 2;
        f.xStart = 10;
        f.yStart = 20;
        f.xNum = 100;
        f.yNum = 50;
    };
    const auto overSampled = [&](ExposureFields& f) {
        window(f);
        f.overSampled = true;
    };
    const auto preCharge = [](ExposureFields& f) { f.preChargeMode = 2; };
    const auto binned = [](ExposureFields& f) {
        f.xBin = 2;
        f.yBin = 2;
        f.xStart = 8;
        f.yStart = 4;
        f.xNum = 640;
        f.yNum = 480;
    };
    const auto eightBit = [](ExposureFields& f) {
        f.xNum = 997;
        f.xBin = 2;
        f.eightBit = true;
    };
    const auto subframe = [](ExposureFields& f) {
        f.subframe = true;
        f.xStart = 10;
        f.yStart = 20;
        f.xNum = 100;
        f.yNum = 50;
    };
    const auto slowPreCharge = [&](ExposureFields& f) {
        subframe(f);
        f.preChargeInSlowMode = true;
    };
    using Form = SimFx2PixelForm;
    // clang-format off
    const Row rows[] = {
        {"Vym window at x bin 2", Vym, window, Form::Plain, {50, 50}, {50, 50}, 0, 0,
         {14, 2, 1, 11, 21, 100, 50, 0x0300, -1}, 0xFFFF, 0},
        {"Vym oversampled", Vym, overSampled, Form::OverSampled, {50, 50}, {50, 50}, 0, 0,
         {14, 2, 1, 11, 21, 100, 50, 0x4300, -1}, 0xFFFF, 0},
        {"Zelk full frame", Zelk, none, Form::Plain, {1000, 800}, {1000, 800}, 0, 0,
         {50, 1, 1, 0, 0, 1000, 800, 0x0003, -1}, 0x00FF, 0},
        {"Zelk pre-charge pairs", Zelk, preCharge, Form::PreCharge, {1000, 800}, {1000, 800}, 0, 0,
         {50, 1, 1, 0, 0, 1000, 800, 0x0003, -1}, 0x00FF, 0},
        {"SciCam binned window", SciCam, binned, Form::Plain, {320, 240}, {320, 240}, 0, 0,
         {50, 2, 2, 8, 4, 640, 480, 0x0200, -1}, 0xFF00, 0},
        {"SonySci full frame", SonySci, none, Form::Plain, {1000, 800}, {1000, 800}, 0, 0,
         {50, 1, 1, 0, 0, 1000, 800, 0x4300, -1}, 0xFF00, 1},
        {"SonySci 8-bit rows rounded up to even", SonySci, eightBit, Form::EightBit, {500, 800},
         {500, 800}, 0, 0, {50, 2, 1, 0, 0, 997, 800, 0x4320, -1}, 0xFF20, 2},
        {"Brivo subframe with its reference rows", Brivo, subframe, Form::Plain, {1000, 800},
         {100, 50}, 10, 20, {146, 0, 0, 0, 0, 0, 0, 0x7A0, -1}, 0xFFF, 0},
        {"Brivo slow-mode pre-charge", Brivo, slowPreCharge, Form::PreCharge, {1000, 800},
         {100, 50}, 10, 20, {146, 0, 0, 0, 0, 0, 0, 0x7A0, -1}, 0xFFF, 0},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fx2CameraRig& rig = BeginExposure(row.type, 1000, 800);
        auto sleeps = rig.journal.CaptureSleeps();
        blackLevel.SetAllowAdjustment(row.type == Brivo);
        ExposureFields fields = ExposureFields::Whole(1000, 800);
        row.set(fields);
        SimFx2ImageSpec spec;
        spec.width = row.sent.width;
        spec.height = row.sent.height;
        spec.form = row.form;
        // Slow-mode pre-charge brings no reference rows, so only the plain Brivo image carries
        // them; the spec must match or the download would expect a different number of bytes.
        if (row.type == Brivo && row.form == SimFx2PixelForm::Plain) {
            spec.referenceRows = 9;
            spec.referenceLength = 1000;
            spec.referenceLevel = 2520;   // within 100 of the optimum: nothing to adjust
        }
        Image().Arm(spec);

        // A guide pulse in progress on the relay families: the read-out request stops it on
        // the wire first.
        const bool relays = row.type != Brivo;
        fields.stopGuiding = true;
        if (relays) {
            ASSERT_EQ(guiding->Guide(0), 0);
            ASSERT_EQ(rig.Controller().Guide().ClosedRelays(), 1);
        }

        // The exposure thread's two tasks, each under the camera I/O lock.
        rig.io.Lock();
        EXPECT_TRUE(exposure->InitExposure(&fields, 0.05f));
        rig.io.Unlock();
        // Request and download share one hold of the lock, so no other thread's exchange under
        // that lock can fall between them.
        rig.io.Lock();
        exposure->SendReadCCD(0.05f, false, &fields, false);
        if (relays) {
            EXPECT_EQ(rig.Controller().Guide().ClosedRelays(), 0)
                << "the guide relays stayed closed";
        }
        const VexaCore::IExposureResult* result = exposure->DownloadExposure(&info);
        // Released before the next ASSERT, which could otherwise leave the test with the lock
        // still held.
        rig.io.Unlock();

        ASSERT_TRUE(result->Success());
        const auto readOuts = Image().ReadOuts();
        ASSERT_EQ(readOuts.size(), 1u);
        const SimFx2ReadOut& sent = readOuts[0];
        EXPECT_EQ(sent.time, row.readOut.time);
        EXPECT_EQ(sent.xBin, row.readOut.xBin);
        EXPECT_EQ(sent.yBin, row.readOut.yBin);
        EXPECT_EQ(sent.xStart, row.readOut.xStart);
        EXPECT_EQ(sent.yStart, row.readOut.yStart);
        EXPECT_EQ(sent.width, row.readOut.width);
        EXPECT_EQ(sent.height, row.readOut.height);
        EXPECT_EQ(sent.flags & row.flagMask, row.readOut.flags);
        EXPECT_EQ(exposure->GetImageInfo()->GetWidth(), row.image.width);
        EXPECT_EQ(exposure->GetImageInfo()->GetHeight(), row.image.height);

        std::vector<uint16_t> expected =
            Expected(row.form, row.image.width, row.image.height, row.x0, row.y0);
        // SonySci leaves its last one or two pixels unwritten; they hold old buffer content and
        // cannot be compared.
        expected.resize(expected.size() - row.uncheckedTail);
        EXPECT_TRUE(Pixels(expected.size()) == expected) << "the pixels differ from the pattern";
        EXPECT_EQ(rig.journal.Count("ADC.SetPreviewOffset"), 0u);
        EXPECT_EQ(Image().Delivered(), Image().Size());
        // Lists device calls made without the I/O lock; an empty list covers both holds above.
        EXPECT_EQ(Unlocked(), std::vector<std::string>{});
    }
}

TEST_F(Fx2ExposureSim, TheDrainCollectsWhatTheCameraSendsAfterTheImage)
{
    for (VexaCameraType type : {Vym, Zelk, SciCam}) {
        SCOPED_TRACE(static_cast<int>(type));
        BeginExposure(type, 200, 100);
        auto sleeps = Rig().journal.CaptureSleeps();
        ExposureFields fields = ExposureFields::Whole(200, 100);
        SimFx2ImageSpec spec;
        spec.width = 200;
        spec.height = 100;
        spec.trailingWords = 100;   // one 64-word chunk and a short one
        Image().Arm(spec);

        exposure->InitExposure(&fields, 0.05f);
        exposure->SendReadCCD(0.05f, false, &fields, false);
        ASSERT_TRUE(exposure->DownloadExposure(&info)->Success());

        EXPECT_EQ(Image().Delivered(), Image().Size()) << "the trailing words were read";
        // The drain works with a bus time-out of 2; leaving it set would make the next exchanges
        // give up too early.
        EXPECT_EQ(Rig().Board().WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Timeout(); }), 2000);
    }
}

TEST_F(Fx2ExposureSim, ATwelveMegabyteFrameArrivesWholeInMebibyteTransfers)
{
    ReadLimitGuard restore;
    // Both the program's read limit and the simulated bus's cap are 1,048,576 bytes, so one
    // 5,000,000 byte chunk needs at least five transfers that have to join without a gap.
    VexaCore::BulkReadLimit::Set(1024 * 1024);
    bus.SetBulkTransferCap(1024 * 1024);
    BeginExposure(Zelk, 3000, 2000);
    auto sleeps = Rig().journal.CaptureSleeps();
    ExposureFields fields = ExposureFields::Whole(3000, 2000);
    SimFx2ImageSpec spec;
    spec.width = 3000;
    spec.height = 2000;
    // One pixel to the right adds 31 and one row down 7919, wrapped to 16 bits, so data shifted by
    // a word or a row at a transfer border does not match.
    spec.pattern = [](int x, int y) { return static_cast<uint16_t>(x * 31 + y * 7919); };
    Image().Arm(spec);

    exposure->InitExposure(&fields, 0.05f);
    exposure->SendReadCCD(0.05f, false, &fields, false);
    ASSERT_TRUE(exposure->DownloadExposure(&info)->Success());

    const std::vector<uint16_t> got = Pixels(6000000);
    size_t wrong = 0;
    for (int y = 0; y < 2000; ++y)
        for (int x = 0; x < 3000; ++x)
            wrong += got[static_cast<size_t>(y) * 3000 + static_cast<size_t>(x)] !=
                static_cast<uint16_t>(x * 31 + y * 7919);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(exposure->GetDownloadPercent(), 100);
}

namespace {

using Trig = VexaSim::SimFx2TriggerModel;

}   // namespace

TEST_F(Fx2ExposureSim, ATriggeredExposureDownloadsWhatTheTriggerStarted)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        // SonySci's three status polls appear as SPI commands. The other families' polls put no
        // camera command on the wire and are counted by the trigger model.
        std::vector<std::string> wire;   // the camera commands of the arming and the wait
    };
    const Row rows[] = {
        {"Vym", Vym, {"I2C 3D"}},
        {"Zelk on the parallel bus", Zelk, {"Parallel 3D"}},
        {"Brivo", Brivo, {"I2C 3D"}},
        {"SciCam", SciCam, {"I2C 3D"}},
        {"SonySci polls over SPI", SonySci, {"I2C 3D", "SPI raw", "SPI raw", "SPI raw"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BeginExposure(row.type, 200, 100);
        auto sleeps = Rig().journal.CaptureSleeps();
        ExposureFields fields = ExposureFields::Whole(200, 100);
        SimFx2ImageSpec spec;
        spec.width = 200;
        spec.height = 100;
        Image().Arm(spec);
        Trigger().ScriptArming({Trigger().Reply('X'), Trig::Silence(), Trigger().Reply('I')});
        // Two W replies mean wait, and each is followed by a 100 ms pause; T ends the wait, which
        // makes three polls.
        Trigger().ScriptStatus({Trigger().Reply('W'), Trigger().Reply('W'), Trigger().Reply('T')});

        exposure->InitExposure(&fields, 0.05f);
        ASSERT_TRUE(exposure->InitWaitForTrigger());
        EXPECT_EQ(Trigger().State(), Trig::Phase::Armed);
        ASSERT_TRUE(exposure->WaitForTrigger(&info));
        // The wait takes the lock itself for its exchanges; the download here relies on the
        // caller's hold, and a missing one would add entries to the Unlocked list.
        Rig().io.Lock();
        const bool downloaded = exposure->DownloadExposure(&info)->Success();
        Rig().io.Unlock();

        EXPECT_TRUE(downloaded);
        EXPECT_EQ(Rig().CommandNames(), row.wire);
        EXPECT_EQ(Trigger().Polls(), 3);
        EXPECT_TRUE(Image().ReadOuts().empty()) << "the trigger, not a read-out, started it";
        std::vector<uint16_t> expected = Expected(SimFx2PixelForm::Plain, 200, 100);
        if (row.type == SonySci)
            expected.pop_back();   // its last pixel keeps what the buffer held
        EXPECT_TRUE(Pixels(expected.size()) == expected) << "the pixels differ from the pattern";
        EXPECT_EQ(Unlocked(),
                  (std::vector<std::string>{"Platform.Sleep(20)", "Platform.Sleep(100)",
                                            "Platform.Sleep(20)", "Platform.Sleep(100)"}))
            << "every exchange of the trigger steps holds the lock, no sleep does";
    }
}

TEST_F(Fx2ExposureSim, AReadAwaitingATriggerIsReleasedOnTheWireAfterItsDownload)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        // 06 is the read-out request; 3D, the command that arms the trigger in the test above,
        // here comes after the download and releases it. SonySci sends none.
        std::vector<std::string> wire;
    };
    const Row rows[] = {
        {"Vym", Vym, {"I2C 06", "I2C 3D"}},
        {"Zelk", Zelk, {"Parallel 06", "Parallel 3D"}},
        {"SonySci releases nothing", SonySci, {"SPI 06"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BeginExposure(row.type, 200, 100);
        auto sleeps = Rig().journal.CaptureSleeps();
        ExposureFields fields = ExposureFields::Whole(200, 100);
        SimFx2ImageSpec spec;
        spec.width = 200;
        spec.height = 100;
        Image().Arm(spec);

        exposure->InitExposure(&fields, 0.05f);
        // The last argument marks the read as awaiting a trigger, which is what makes the download
        // release it at the end.
        exposure->SendReadCCD(0.05f, false, &fields, true);
        ASSERT_TRUE(exposure->DownloadExposure(&info)->Success());

        EXPECT_EQ(Rig().CommandNames(), row.wire);
        EXPECT_EQ(Trigger().State(), Trig::Phase::Idle) << "the release was answered";
        if (row.type != SonySci) {
            // Bit 6 (mask 0x40) is an input when its output enable is 0, the effect of the release
            // setting the direction of bit 6 to 0.
            const bool pinIsInput = Rig().Board().WithPorts(
                [](VexaSim::SimFx2Ports& ports) { return (ports.OutputEnables(0) & 0x40) == 0; });
            EXPECT_TRUE(pinIsInput);
        }
    }
}

TEST_F(Fx2ExposureSim, TheCamerasFaultsEndTheDownloadAsTheyShould)
{
    struct Row
    {
        const char* name;
        std::function<void(SimFx2ImageSpec&)> fault;
        bool success;
        // Three silent reads cost three sleeps. A camera that stops at 4,000,000 bytes cannot fill
        // the first 5,000,000 byte read, so the data do not count and 601 sleeps of 50 ms, 30,050
        // ms, pass the limit.
        size_t retries;   // 50 ms sleeps
    };
    const Row rows[] = {
        {"nothing for three reads", [](SimFx2ImageSpec& s) { s.silentReads = 3; }, true, 3},
        // The first 5 MB arrive with a bad status and count for nothing: the last read falls
        // short, and the time-out follows.
        {"a bad status on the first read", [](SimFx2ImageSpec& s) { s.badStatusRead = 1; }, false,
         1 + 601},
        {"the camera stops half way", [](SimFx2ImageSpec& s) { s.stopAfterBytes = 4000000; }, false,
         601},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BeginExposure(Zelk, 3000, 2000);
        // Moves time by the code's sleeps, so the 30 s limit passes without a real wait.
        SleepDrivenClock clock(&Rig().journal);
        ExposureFields fields = ExposureFields::Whole(3000, 2000);
        SimFx2ImageSpec spec;
        spec.width = 3000;
        spec.height = 2000;
        row.fault(spec);
        Image().Arm(spec);

        exposure->InitExposure(&fields, 0.05f);
        exposure->SendReadCCD(0.05f, false, &fields, false);
        clock.ClearSleeps();
        EXPECT_EQ(exposure->DownloadExposure(&info)->Success(), row.success);

        const std::vector<int> waits = clock.Sleeps();
        EXPECT_EQ(static_cast<size_t>(std::count(waits.begin(), waits.end(), 50)), row.retries);
        if (row.success) {
            EXPECT_TRUE(Pixels(6000000) == Expected(SimFx2PixelForm::Plain, 3000, 2000));
        }
        Image().Disarm();   // what a stopped camera still holds is no leftover
    }
}

TEST_F(Fx2ExposureSim, TheReadyPinsAreWaitedForBeforeTheFirstRead)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        int bit;
        bool level;   // the level the camera holds while not ready
    };
    const Row rows[] = {
        {"Brivo waits while pin 4 is high", Brivo, 4, true},
        {"SciCam waits while pin 1 is low", SciCam, 1, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BeginExposure(row.type, 200, 100);
        auto sleeps = Rig().journal.CaptureSleeps();
        // Three reads of the pin give the not-ready level, then the script runs out and the pin
        // reads ready; the two families use opposite levels.
        Rig().Board().WithPorts([&](VexaSim::SimFx2Ports& ports) {
            ports.ScriptInput(row.bit, std::vector<bool>(3, row.level));
        });
        ExposureFields fields = ExposureFields::Whole(200, 100);
        SimFx2ImageSpec spec;
        spec.width = 200;
        spec.height = 100;
        Image().Arm(spec);

        exposure->InitExposure(&fields, 0.05f);
        exposure->SendReadCCD(0.05f, false, &fields, false);
        Rig().Bridge().ClearCommands();
        ASSERT_TRUE(exposure->DownloadExposure(&info)->Success());

        // Command 3 counts as a port read and 9 as a read request. Stopping at the first 9 shows
        // that the waiting is over before data are asked for.
        int portReads = 0;
        for (const auto& command : Rig().Bridge().Commands()) {
            if (command.command == 9)
                break;   // the first read request
            portReads += command.command == 3;
        }
        EXPECT_EQ(portReads, 4) << "three reads not ready, one ready";
    }
}

// The Vym cooler's exchange is a send and a read under the camera I/O lock alone, without the
// command device's lock. Each time the trigger wait sleeps, a cooler exchange on another thread
// sends its command; the wait's next poll must wait for the cooler's read, so that neither
// takes the other's reply.
TEST_F(Fx2ExposureSim, CoolerExchangesOnAnotherThreadNeverTakeATriggerReply)
{
    constexpr int CoolerCommand = 0x60;
    constexpr int Rounds = 3;
    BeginExposure(Vym, 200, 100);
    // C differs from W and T, so a reply taken by the wrong side shows up in the checks at the
    // end.
    Rig().Controller().Respond(
        VexaSim::SimFx2Transport::I2C, CoolerCommand,
        [](const VexaSim::SimFx2CameraCommand&) { return std::vector<uint8_t>{'C'}; });
    ExposureFields fields = ExposureFields::Whole(200, 100);
    SimFx2ImageSpec spec;
    spec.width = 200;
    spec.height = 100;
    Image().Arm(spec);
    std::vector<Trig::Answer> status(Rounds, Trigger().Reply('W'));
    status.push_back(Trigger().Reply('T'));
    Trigger().ScriptStatus(status);
    exposure->InitExposure(&fields, 0.05f);
    // Placed before the thread starts: an ASSERT that returned past a joinable std::thread would
    // end the program.
    ASSERT_TRUE(exposure->InitWaitForTrigger());

    // Guards asked and sent. One round runs like this: the pause raises asked, the cooler takes
    // the I/O lock, sends and raises sent, the pause ends, the next poll queues for the lock, and
    // then the cooler reads its C and unlocks.
    std::mutex mutex;
    std::condition_variable changed;
    int asked = 0;   // cooler rounds the wait asked for
    int sent = 0;   // cooler commands sent (the cooler then holds the I/O lock)
    std::vector<int> coolerReplies;
    std::thread cooler([&] {
        for (int round = 1; round <= Rounds; ++round) {
            {
                std::unique_lock<std::mutex> hold(mutex);
                // The limit of 10 s lets a broken order end in a failed check instead of a hang.
                if (!changed.wait_for(hold, std::chrono::seconds(10),
                                      [&] { return asked >= round; }))
                    return;
            }
            Rig().io.Lock();
            // Taken after the cooler's own Lock, so one more call means that the wait is asking.
            const int locks = Rig().io.LockCount();
            Rig().sender->SendCommand(CoolerCommand);
            {
                std::lock_guard<std::mutex> hold(mutex);
                ++sent;
            }
            changed.notify_all();
            // The wait's next poll asks for the lock before the cooler reads its reply.
            EXPECT_TRUE(Rig().io.WaitForLockCalls(locks + 1, 10000));
            // Starts at 0 so that a read without an answer shows up as something other than C.
            unsigned char reply = 0;
            Rig().reader->GetResponse(&reply, 1);
            coolerReplies.push_back(reply);
            Rig().io.Unlock();
        }
    });
    bool fired = false;
    {
        // Each pause after a W starts one cooler round and lasts until its command is out.
        VexaCore::Platform::ScopedSleepRecorder pauses([&](int ms) {
            if (ms != 100)
                return;
            std::unique_lock<std::mutex> hold(mutex);
            // Further pauses would wait for a cooler that has finished its rounds.
            if (asked >= Rounds)
                return;
            ++asked;
            changed.notify_all();
            // Waiting gives up the mutex, which the cooler needs to raise sent. The pause runs
            // without the I/O lock, or the cooler could not send.
            changed.wait_for(hold, std::chrono::seconds(10), [&] { return sent >= asked; });
        });
        fired = exposure->WaitForTrigger(&info);
    }
    // coolerReplies has no lock of its own; the join makes reading it below well-defined.
    cooler.join();

    EXPECT_TRUE(fired) << "the wait saw W, W, W, T";
    EXPECT_EQ(coolerReplies, std::vector<int>(Rounds, 'C'));
    EXPECT_EQ(Trigger().Polls(), Rounds + 1);
    ASSERT_TRUE(exposure->DownloadExposure(&info)->Success());
}
