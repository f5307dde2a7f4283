/*
 * Runs the FX3 exposure thread over the real device, USB and power-up code on a simulated camera,
 * and checks the images and register writes that come out at the far end. The fixture's Make
 * builds a thread around one pixel corrector, Expose takes one image through it, and Expected
 * computes the same image directly from the simulated sensor. A test chooses the read-out model
 * first, then calls Make, and then exposes. The thread uses the fixture's objects through plain
 * pointers, so it has to go before any of them is replaced or destroyed.
 */
#include "exposure/fx3/ExposureThreadFX3.h"

#include <gtest/gtest.h>

#include "camera/VexaCameraDetails.h"

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "device/fx3/FX3FPGAPowerUp.h"
#include "device/fx3/FX3FPGARegisterSetupSonyIMX249.h"
#include "device/usb/BulkReadLimit.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/fixups/ImageSignature.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorE2V.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX428.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorSonyIMX455.h"
#include "exposure/fx3/ExposureThreadFX3PixelCorrectorVexaPelda.h"
#include "exposure/fx3/ExposureThreadFX3WaitTimeSonyIMX428.h"
#include "exposure/notify/WindowMessage.h"
#include "exposure/notify/WindowMessageStandard.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "platform/MessageWindow.h"
#include "platform/PlatformSleep.h"
#include "support/common/Eventually.h"
#include "support/exposure/Fx3ExposureDoubles.h"
#include "support/exposure/Fx3ReadoutReference.h"
#include "support/usb/SimFx3DeviceFixture.h"

using namespace VexaCore;
using VexaSim::SimFx3Readout;

namespace {

constexpr int Timeout = 10000;

// The FX3 thread over the real FX3 device, libusb layer and power-up on the simulated bus,
// whose FPGA read-out makes each frame from the registers the thread wrote; the image is
// compared with a direct crop and bin of the model's image.
class Fx3ReadoutBusTest : public VexaTest::SimFx3DeviceFixture
{
protected:
    // The base fixture comes first, since it provides the device that the power-up is built on and
    // the simulated camera configured here.
    void SetUp() override
    {
        SimFx3DeviceFixture::SetUp();
        camera.SetSerialNumber("BUS1");
        camera.SetDescription("FX3 bus camera");
        camera.SetCanAbortExposureBeforeDownload(true);
        powerUp = std::make_unique<FX3FPGAPowerUp>(fx3.get(), &setup, true);
        Camera().Fpga().SetConfiguredAtStart();
        Camera().Readout().SetInstantExposures(true);
    }
    void TearDown() override
    {
        // The thread goes first because it points to the power-up and the device, then the
        // power-up because it points to the device, which belongs to the base fixture.
        thread.reset();
        powerUp.reset();
        SimFx3DeviceFixture::TearDown();
    }

    // The width and height size the image buffers and may be larger than the corrector's own: a
    // half-size camera reads twice its presented size in both directions. Any thread made before
    // is ended first, as it still points to the corrector that is replaced next.
    void Make(std::unique_ptr<IExposureThreadFX3PixelCorrector> c, int width, int height)
    {
        thread.reset();
        corrector = std::move(c);
        thread = std::make_unique<ExposureThreadFX3>(nullptr, &camera, width, height, fx3.get(),
                                                     &fpga, powerUp.get(), &options,
                                                     corrector.get(), &wait, &remover, false);
        thread->SetInsertChecksum(false);
        // The power-up's and the stop's pauses are recorded, not slept.
        thread->SetThreadWrapperForTest([](const std::function<void()>& body) {
            Platform::ScopedSleepRecorder sleeps;
            body();
        });
        thread->Start();
    }

    // One exposure to its published image.
    std::vector<uint16_t> Expose(VexaCameraExposureDetails& details, float seconds = 0.0f)
    {
        // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. After
        // a failed start the helper therefore goes on and returns whatever image is published.
        EXPECT_TRUE(thread->StartExposure(&details, seconds, false, false));
        EXPECT_TRUE(VexaTest::Eventually(
            [&] {
                // Both conditions are needed: the image tells that there is something to copy,
                // Idle that the next start will be accepted.
                return thread->GetIsImageReady() &&
                    thread->GetExposureState() == ExposureState::Idle;
            },
            Timeout));
        const IImageInfo* info = thread->GetImageInfo();
        const unsigned short* pixels = thread->GetImageBuffer()->Pixels();
        return std::vector<uint16_t>(pixels, pixels + info->GetWidth() * info->GetHeight());
    }

    // The image the request should give: the subframe of the model's image (in sensor pixels,
    // doubled for a half-size camera), binned as the corrector bins.
    std::vector<uint16_t> Expected(const VexaCameraExposureDetails& d, bool packed, bool half)
    {
        // For a half-size camera everything is doubled: a request at (5, 4) of 6 x 4 with bin 2 x
        // 1 becomes a window of 12 x 8 at (10, 8), binned 4 x 2 to 3 x 4 pixels. The 4.0 stands
        // for the 2 x 2 sensor pixels behind each presented one.
        const int k = half ? 2 : 1;
        const int w = k * d.GetXNum(), h = k * d.GetYNum();
        std::vector<uint16_t> window;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const uint16_t v =
                    SimFx3Readout::DefaultImage(k * d.GetXStart() + i, k * d.GetYStart() + j);
                // A packed transfer carries the top 12 bits, scaled back by PadData.
                window.push_back(packed ? static_cast<uint16_t>(v >> 4 << 4) : v);
            }
        return VexaTest::ReferenceBin(window, w, h, k * d.GetXBin(), k * d.GetYBin(),
                                      half ? 4.0 : 1.0);
    }

    // The thread is declared after all the objects it points to, so it is also destroyed before
    // them if TearDown has not already done so.
    VexaCameraDetails camera;
    FX3FPGARegisterSetupSonyIMX249 setup;
    std::unique_ptr<FX3FPGAPowerUp> powerUp;
    VexaTest::FakeFx3Fpga fpga;
    VexaTest::FakeCameraOptions options;
    VexaTest::RecordingHotPixelRemover remover;
    ExposureThreadFX3WaitTimeSonyIMX428 wait;
    std::unique_ptr<IExposureThreadFX3PixelCorrector> corrector;
    std::unique_ptr<ExposureThreadFX3> thread;
};

// Each corrector reads its own kind of window around the request, with its own margins, and the
// result must still equal the direct crop and bin. Twelve random requests are tried for each
// combination of corrector, transfer format and size.
TEST_F(Fx3ReadoutBusTest, EveryCorrectorsWindowGivesTheRequestedSubframeCroppedAndBinned)
{
    // Static constants, so the lambdas below can use them without a capture.
    static constexpr int W = 96, H = 48;
    const struct
    {
        const char* name;
        std::function<std::unique_ptr<IExposureThreadFX3PixelCorrector>()> make;
        SimFx3Readout::Model model;
        bool packed;
        bool half;
    } kinds[] = {
        {"Pelda", [] { return std::make_unique<ExposureThreadFX3PixelCorrectorVexaPelda>(false); },
         SimFx3Readout::PeldaModel(), false, false},
        {"Pelda packed",
         [] { return std::make_unique<ExposureThreadFX3PixelCorrectorVexaPelda>(false); },
         SimFx3Readout::PeldaModel(), true, false},
        {"IMX428",
         [] {
             return std::make_unique<ExposureThreadFX3PixelCorrectorSonyIMX428>(W, H, true, false);
         },
         SimFx3Readout::SonyModel(W, H), false, false},
        {"IMX428 packed",
         [] {
             return std::make_unique<ExposureThreadFX3PixelCorrectorSonyIMX428>(W, H, true, false);
         },
         SimFx3Readout::SonyModel(W, H), true, false},
        {"IMX249 half",
         [] {
             return std::make_unique<ExposureThreadFX3PixelCorrectorSonyIMX428>(W, H, false, true);
         },
         SimFx3Readout::SonyModel(2 * W, 2 * H), false, true},
        {"IMX249 half packed",
         [] {
             return std::make_unique<ExposureThreadFX3PixelCorrectorSonyIMX428>(W, H, false, true);
         },
         SimFx3Readout::SonyModel(2 * W, 2 * H), true, true},
        {"IMX455",
         [] {
             return std::make_unique<ExposureThreadFX3PixelCorrectorSonyIMX455>(W, H, true, false);
         },
         SimFx3Readout::Imx455Model(), false, false},
        {"E2V", [] { return std::make_unique<ExposureThreadFX3PixelCorrectorE2V>(W, H, true); },
         SimFx3Readout::E2vModel(), false, false},
    };
    // The fixed seed repeats the same requests on every run with the same standard library. The
    // sequence runs on from kind to kind, so adding a kind or a round changes all the requests
    // after it.
    std::mt19937 rng(455);
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        Camera().Readout().SetModel(kind.model);
        // The camera's word and the thread's two options have to agree: the first decides how the
        // frame is sent, the others how it is unpacked and scaled.
        Camera().SetWord(SimFx3Readout::BitSendModeValue, kind.packed ? 1 : 0);
        options.SetFlag(ExposureThreadFX3::BitSendModeOption, kind.packed);
        options.SetFlag(ExposureThreadFX3::PadDataOption, kind.packed);
        // The buffers hold the sensor the camera presents; a half-size camera reads twice it.
        const int k = kind.half ? 2 : 1;
        Make(kind.make(), k * W, k * H);
        for (int round = 0; round < 12; ++round) {
            std::uniform_int_distribution<int> bin(1, 3);
            const int bx = bin(rng), by = bin(rng);
            // The start stays at least four pixels from the edge, which leaves room for the
            // largest bin of 3.
            std::uniform_int_distribution<int> xs(0, W - 4), ys(0, H - 4);
            const int x = xs(rng), y = ys(rng);
            // Up to a few pixels past the edge, as a subframe position may leave it.
            std::uniform_int_distribution<int> xn(bx, W - x + 3), yn(by, H - y + 3);
            VexaCameraExposureDetails details(x, y, xn(rng), yn(rng), bx, by);
            SCOPED_TRACE(::testing::Message()
                         << "(" << x << ", " << y << ") " << details.GetXNum() << " x "
                         << details.GetYNum() << " bin " << bx << " x " << by);
            ASSERT_EQ(Expose(details), Expected(details, kind.packed, kind.half));
        }
        // Ends the worker before the next kind changes the model and the options under it.
        thread.reset();
    }
}

// The register writes as the camera receives them, byte for byte: the command code and its
// arguments, little-endian, and only what changed after the first exposure.
TEST_F(Fx3ReadoutBusTest, TheFirstExposureWritesEveryRegisterAndLaterOnesOnlyWhatChanged)
{
    using Bytes = std::vector<unsigned char>;
    Camera().Readout().SetModel(SimFx3Readout::SonyModel(64, 32));
    Make(std::make_unique<ExposureThreadFX3PixelCorrectorSonyIMX428>(64, 32, true, false), 64, 32);
    // The code comes first, low byte first: 0x10, 0x03 is 0x310. Its argument has four bytes, so
    // 50 ms is 0x32, 0, 0, 0 and 500 ms, 0x1F4, is 0xF4, 0x01, 0, 0. The other arguments take two
    // bytes each. The rows build on each other and must stay in this order.
    const struct
    {
        const char* name;
        int xStart;
        float seconds;
        std::vector<Bytes> expected;
    } rows[] = {
        {"first",
         3,
         0.05f,
         {{0x10, 0x03, 0x32, 0, 0, 0},
          {0x01, 0x04, 0, 0, 0x10, 0, 0, 0, 0x10, 0},
          {0x02, 0x04, 0x0C, 0, 0, 0, 0, 0, 0, 0},
          {0x03, 0x04, 0x03, 0, 0x03, 0, 0x05, 0, 0x01, 0},
          {0x32, 0x05, 0, 0},
          {0x33, 0x05, 0x01, 0},
          {0x01, 0x03}}},
        {"again", 3, 0.05f, {{0x01, 0x03}}},
        {"a new time", 3, 0.5f, {{0x10, 0x03, 0xF4, 0x01, 0, 0}, {0x01, 0x03}}},
        {"moved to (4, 5)",
         4,
         0.5f,
         {{0x03, 0x04, 0x04, 0, 0x02, 0, 0x05, 0, 0x01, 0}, {0x01, 0x03}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        VexaCameraExposureDetails details(row.xStart, 5, 10, 10, 1, 1);
        // Removes the commands of the row before and of the power-up, which would otherwise be
        // taken for this exposure's.
        Camera().ClearControls();
        Expose(details, row.seconds);
        std::vector<Bytes> sent;
        for (const auto& control : Camera().Controls(0x90)) {
            const uint16_t code = static_cast<uint16_t>(control.data[0] | control.data[1] << 8);
            // The stop at each turn's start, the supply's own commands and the sensor's
            // register frames are not exposure registers.
            if (code == 0x301 || code == 0x310 || (code >= 0x401 && code <= 0x403) ||
                code == 0x532 || code == 0x533)
                sent.push_back(control.data);
        }
        EXPECT_EQ(sent, row.expected);
    }
}

TEST_F(Fx3ReadoutBusTest, ZeroAndFiftyMillisecondExposuresGiveTheModelImageStamped)
{
    Camera().Readout().SetModel(SimFx3Readout::SonyModel(128, 64));
    // The exposure time now has to pass in the simulated camera too, so the 50 ms case really
    // waits for its frame.
    Camera().Readout().SetTiming(SimFx3Readout::Timing::RealTime);
    Make(std::make_unique<ExposureThreadFX3PixelCorrectorSonyIMX428>(128, 64, true, false), 128,
         64);
    // Make switches the stamp off, so it can only be turned on again after that call.
    thread->SetInsertChecksum(true);
    for (float seconds : {0.0f, 0.05f}) {
        SCOPED_TRACE(seconds);
        VexaCameraExposureDetails details(0, 0, 128, 64, 1, 1);
        std::vector<uint16_t> image = Expose(details, seconds);
        EXPECT_TRUE(VerifyImageSignature(image.data(), 128, 64));
        // The stamp changes only the lowest bit of the first pixels.
        const std::vector<uint16_t> expected = Expected(details, false, false);
        for (size_t i = 0; i < image.size(); ++i)
            ASSERT_EQ(image[i] >> 1, expected[i] >> 1) << i;
    }
    // One frame for each of the two exposures: none was started twice or left unread.
    EXPECT_EQ(Camera().Readout().FramesPushed(), 2);
}

// The frame has 3208 x 2200 x 2 = 14,115,200 bytes, so with a limit of 1 MiB it needs at least 14
// transfers, which must be joined without a gap.
TEST_F(Fx3ReadoutBusTest, AFullIMX428FrameArrivesInTransfersOfTheBulkLimit)
{
    // The limit applies to the whole process, so it is saved here and put back before the checks,
    // for the tests that follow.
    const int previous = BulkReadLimit::Get();
    BulkReadLimit::Set(1024 * 1024);
    Camera().Readout().SetModel(SimFx3Readout::SonyModel(3208, 2200));
    Make(std::make_unique<ExposureThreadFX3PixelCorrectorSonyIMX428>(3208, 2200, true, false), 3208,
         2200);
    VexaCameraExposureDetails details(0, 0, 3208, 2200, 1, 1);
    const std::vector<uint16_t> image = Expose(details);
    BulkReadLimit::Set(previous);
    EXPECT_EQ(image, Expected(details, false, false));
    EXPECT_LE(Stream().MaxRequested(), 1024 * 1024);
    // Nothing may remain in the stream, or the next exposure would begin with the rest of this
    // frame.
    EXPECT_EQ(Stream().Pushed(), 0u);
}

TEST_F(Fx3ReadoutBusTest, EachImageIsAnnouncedToTheHostsMessageWindow)
{
    HWND window = Platform::CreateMessageWindow();
    ASSERT_NE(window, nullptr);
    // The message and its two parameters have different values, so a swapped argument would be
    // noticed.
    WindowMessage::App()->Set(window, 0x8001, 7, 9);
    Camera().Readout().SetModel(SimFx3Readout::E2vModel());
    Make(std::make_unique<ExposureThreadFX3PixelCorrectorE2V>(64, 32, true), 64, 32);
    EXPECT_EQ(thread->GetWindowMessage(), WindowMessage::App());
    VexaCameraExposureDetails details(0, 0, 64, 32, 1, 1);
    Expose(details);
    Platform::WindowMessageRecord record;
    ASSERT_TRUE(Platform::GetWindowMessage(window, &record, Timeout));
    EXPECT_EQ(record.message, 0x8001);
    EXPECT_EQ(record.wParam, 7);
    EXPECT_EQ(record.lParam, 9);
    // The target is shared by the whole process, so it is cleared before the window goes; later
    // images would otherwise be announced to a window that no longer exists.
    WindowMessage::App()->Set(nullptr, 0, 0, 0);
    Platform::DestroyMessageWindow(window);
}

// The cancelled exposure also prepares the trigger: the triggered read uses the subframe of the
// last start, even though that start never gave an image.
TEST_F(Fx3ReadoutBusTest, ATriggeredFrameIsReadWhenTheCameraFiresAndAStopCancelsAHeldOne)
{
    Camera().Readout().SetModel(SimFx3Readout::E2vModel());
    Camera().Readout().SetTiming(SimFx3Readout::Timing::Held);
    Make(std::make_unique<ExposureThreadFX3PixelCorrectorE2V>(64, 32, true), 64, 32);
    VexaCameraExposureDetails details(4, 2, 32, 16, 1, 1);
    // A held exposure, then cancelled: its frame is never sent.
    ASSERT_TRUE(thread->StartExposure(&details, 0.0f, false, false));
    // The simulated camera keeps the frame back, so the worker stays in the download and the
    // cancel is sure to meet it there.
    ASSERT_TRUE(VexaTest::Eventually(
        [&] { return thread->GetExposureState() == ExposureState::Downloading; }, Timeout));
    ASSERT_TRUE(thread->CancelExposure());
    ASSERT_TRUE(VexaTest::Eventually(
        [&] { return thread->GetExposureState() == ExposureState::Idle; }, Timeout));
    // The worker's next turn stops the sensor, which drops the held frame.
    ASSERT_TRUE(VexaTest::Eventually(
        [&] {
            const auto records = Camera().Readout().Records();
            return !records.empty() && records.back() == "0x302";
        },
        Timeout));
    // There is no exposure left to release, and the count of zero confirms that the cancelled
    // frame cannot turn up in the triggered read.
    EXPECT_FALSE(Camera().Readout().ReleaseExposure());
    EXPECT_EQ(Camera().Readout().FramesPushed(), 0);

    ASSERT_TRUE(thread->ArmExternalTrigger());
    // The trigger is fired only once the worker is in its triggered download.
    ASSERT_TRUE(VexaTest::Eventually(
        [&] { return thread->GetExposureState() == ExposureState::TriggeredDownload; }, Timeout));
    Camera().Readout().FireTrigger();
    ASSERT_TRUE(VexaTest::Eventually(
        [&] {
            return thread->GetIsImageReady() && thread->GetExposureState() == ExposureState::Idle;
        },
        Timeout));
    const unsigned short* pixels = thread->GetImageBuffer()->Pixels();
    // 32 x 16 pixels from (4, 2), the request made before the cancel, show that the trigger kept
    // that subframe.
    EXPECT_EQ(std::vector<uint16_t>(pixels, pixels + 32 * 16), Expected(details, false, false));
    ASSERT_TRUE(thread->DisarmExternalTrigger());
}

}   // namespace
