#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "camera/options/ICameraSpecificOptions.h"
#include "exposure/fixups/ImageSignature.h"
#include "exposure/fx3/ExposureThreadFX3.h"
#include "exposure/records/IExposureSettings.h"
#include "support/camera/Fx3CameraFixture.h"

namespace VexaTest {
namespace {

using namespace VexaCore;

constexpr size_t SignaturePixels = 128;

class FX3CameraEndToEndTest : public Fx3CameraFixture
{};

std::vector<uint16_t> WithoutSignature(std::vector<uint16_t> pixels)
{
    for (size_t i = 0; i < pixels.size() && i < SignaturePixels; ++i)
        pixels[i] &= 0xFFFE;
    return pixels;
}

struct EndToEndRow
{
    const char* name;
    uint16_t pid;
    int x, y, width, height, xBin, yBin;
    bool packed;
    bool half;
};

// From the boot loader to published images: each model's camera, started by the lister's boot,
// exposes 0 s and 100 ms subframes that equal the read-out's image cropped and binned.
TEST_F(FX3CameraEndToEndTest, EachModelsExposuresGiveTheRequestedSubframe)
{
    const EndToEndRow rows[] = {
        {"E2V", 0xDFCA, 16, 8, 64, 32, 1, 1, false, false},
        {"Pelda 16-bit", 0xDFC1, 40, 20, 96, 48, 2, 2, false, false},
        {"Pelda Pro packed", 0xDFC3, 40, 20, 96, 48, 1, 1, true, false},
        {"IMX428 at an odd start", 0xDFC2, 13, 7, 80, 40, 1, 1, false, false},
        {"IMX249 half size", 0xDFCB, 10, 6, 64, 32, 1, 1, false, true},
        {"IMX455 subframe", 0xDFC8, 100, 50, 64, 32, 2, 1, false, false},
    };
    for (const EndToEndRow& row : rows) {
        SCOPED_TRACE(row.name);
        rig = std::make_unique<Fx3CameraRig>(bus, row.pid, Fx3CameraRig::FromBootLoader{});
        VexaCameraBase* camera = rig->Build(false);
        ASSERT_TRUE(camera->IsInit());
        if (row.packed) {
            // The bit-send mode is a word, the pad-data switch a flag.
            const uint8_t packedMode[2] = {1, 0};
            const uint8_t on = 1;
            ICameraSpecificOptions* options = camera->GetCameraSpecificOptions();
            ASSERT_EQ(options->SetData(ExposureThreadFX3::BitSendModeOption, packedMode, 2), 0);
            ASSERT_EQ(options->SetData(ExposureThreadFX3::PadDataOption, &on, 1), 0);
        }
        IExposureSettings* settings = camera->GetExposureSettings();
        settings->SetBinning(row.xBin, row.yBin);
        ASSERT_EQ(settings->SetSubFrame(row.x, row.y, row.width, row.height), 0);
        const std::vector<uint16_t> expected =
            Fx3CameraRig::Expected(*settings, row.packed, row.half);
        ASSERT_FALSE(expected.empty());
        for (float seconds : {0.0f, 0.1f}) {
            SCOPED_TRACE(seconds);
            std::vector<uint16_t> image = rig->Expose(seconds);
            ASSERT_EQ(image.size(), expected.size());
            // The signed image carries its code in the lowest bit of its first pixels.
            EXPECT_EQ(WithoutSignature(image), WithoutSignature(expected));
            EXPECT_TRUE(
                VerifyImageSignature(image.data(), row.width / row.xBin, row.height / row.yBin));
        }
        if (row.pid == 0xDFC8) {
            // The IMX455's sensor is powered for each exposure only (command 2), having been
            // powered down (command 3) when the thread started idle.
            int ups = 0, downs = 0;
            for (const auto& command : rig->Sim().Commands()) {
                ups += command.code == 2;
                downs += command.code == 3;
            }
            EXPECT_EQ(ups, 2);
            EXPECT_GE(downs, 1);
        }
        rig.reset();
    }
}

}   // namespace
}   // namespace VexaTest
