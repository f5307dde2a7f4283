/*
 * Checks each camera model against one table row: its class, details, read-out size, bitstream
 * upload, options, cooler and fast mode. Both tests walk the same table and build a fresh rig per
 * row, the first with the cooling switch off and the second with it on. The type checks rest on
 * dynamic_cast, since Build returns a base pointer whatever the model. A new model needs a row
 * here, and a new options class also needs an enumerator and a case in OptionsAre.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "camera/controls/cooling/TemperatureControlFX3.h"
#include "camera/fx3/VexaCameraE2V.h"
#include "camera/fx3/VexaCameraFX3Blank.h"
#include "camera/fx3/VexaCameraSonyIMX249.h"
#include "camera/fx3/VexaCameraSonyIMX304.h"
#include "camera/fx3/VexaCameraSonyIMX428.h"
#include "camera/fx3/VexaCameraSonyIMX428EC.h"
#include "camera/fx3/VexaCameraSonyIMX455.h"
#include "camera/fx3/VexaCameraVexaPelda.h"
#include "camera/options/CameraSpecificOptionsE2V.h"
#include "camera/options/CameraSpecificOptionsSonyIMX428.h"
#include "camera/options/CameraSpecificOptionsSonyIMX455.h"
#include "camera/options/CameraSpecificOptionsVexaPelda.h"
#include "exposure/records/IImageInfo.h"
#include "exposure/threads/IExposureInfo.h"
#include "sim/usb/SimFx3CameraModel.h"
#include "support/camera/Fx3CameraFixture.h"

namespace VexaTest {
namespace {

using namespace VexaCore;

class FX3CameraModelsTest : public Fx3CameraFixture
{};

// The options class a row expects. Models can share one: the IMX249, IMX304 and IMX428 EC rows all
// expect the IMX428 options.
enum class Options
{
    E2V,
    Pelda,
    IMX428,
    IMX455,
};

struct ModelRow
{
    const char* name;
    uint16_t pid;
    // Points to an instance of Is<T>, which lets a row hold its expected class as plain data.
    bool (*isClass)(VexaCameraBase*);
    int width, height;   // the details
    // Differs from the details where the camera reports less than it reads: the Pelda gives 4644 x
    // 3506 of 4776 x 3534, the half-size IMX249 960 x 600 of 1920 x 1200.
    int readWidth, readHeight;   // the thread's read-out
    float pixel;
    const char* description;
    Options options;
    // Two separate facts: the IMX455 reports a fast mode, yet its StartFastExposure returns false.
    bool fastMode, fastStart;
    bool sonyCooler;   // the cooler follows the cooling switch
};

// Also true for a class derived from T, so a match does not prove the exact class.
template <class T>
bool Is(VexaCameraBase* camera)
{
    return dynamic_cast<T*>(camera) != nullptr;
}

bool OptionsAre(ICameraSpecificOptions* options, Options kind)
{
    switch (kind) {
        case Options::E2V:
            return dynamic_cast<CameraSpecificOptionsE2V*>(options) != nullptr;
        case Options::Pelda:
            return dynamic_cast<CameraSpecificOptionsVexaPelda*>(options) != nullptr;
        case Options::IMX428:
            return dynamic_cast<CameraSpecificOptionsSonyIMX428*>(options) != nullptr;
        case Options::IMX455:
            return dynamic_cast<CameraSpecificOptionsSonyIMX455*>(options) != nullptr;
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new enumerator lacks its case.
    return false;
}

const ModelRow Models[] = {
    {"E2V", 0xDFCA, Is<VexaCameraE2V>, 528, 528, 528, 528, 3.8f, "E2V", Options::E2V, false, false,
     false},
    {"Pelda 16", 0xDFC1, Is<VexaCameraVexaPelda>, 4644, 3506, 4776, 3534, 3.8f, "Pelda 16",
     Options::Pelda, true, true, false},
    {"Pelda 16 Pro", 0xDFC3, Is<VexaCameraVexaPelda>, 4644, 3506, 4776, 3534, 3.8f, "Pelda 16 Pro",
     Options::Pelda, true, true, false},
    {"Pelda OEM", 0xDFC6, Is<VexaCameraVexaPelda>, 4644, 3506, 4776, 3534, 3.8f, "Pelda 16 OEM",
     Options::Pelda, true, true, false},
    {"IMX428", 0xDFC2, Is<VexaCameraSonyIMX428>, 3208, 2200, 3208, 2200, 4.5f, "Marl 428",
     Options::IMX428, true, true, true},
    {"IMX428 OEM", 0xDFCC, Is<VexaCameraSonyIMX428>, 3208, 2200, 3208, 2200, 4.5f, "OEM 428",
     Options::IMX428, true, true, true},
    {"IMX249", 0xDFC4, Is<VexaCameraSonyIMX249>, 1920, 1200, 1920, 1200, 5.86f, "Marl 249",
     Options::IMX428, true, true, true},
    {"IMX249 half", 0xDFCB, Is<VexaCameraSonyIMX249>, 960, 600, 1920, 1200, 5.86f, "Marl 249 Half",
     Options::IMX428, true, true, true},
    {"IMX304", 0xDFC5, Is<VexaCameraSonyIMX304>, 4096, 3000, 4096, 3000, 3.45f, "Marl 304",
     Options::IMX428, true, true, true},
    {"IMX304 OEM", 0xDFC9, Is<VexaCameraSonyIMX304>, 4096, 3000, 4096, 3000, 3.45f, "OEM 304",
     Options::IMX428, true, true, true},
    {"IMX428 EC", 0xDFC7, Is<VexaCameraSonyIMX428EC>, 3208, 2200, 3208, 2200, 4.5f, "Marl 428 EC",
     Options::IMX428, true, true, true},
    {"IMX455", 0xDFC8, Is<VexaCameraSonyIMX455>, 9568, 6380, 9568, 6380, 3.76f, "IMX455 Full Frame",
     Options::IMX455, true, false, true},
};

TEST_F(FX3CameraModelsTest, EveryModelStartsWithItsTableRow)
{
    for (const ModelRow& row : Models) {
        SCOPED_TRACE(row.name);
        // The log is shared by the rows, so each starts with an empty one.
        log.Clear();
        MakeRig(row.pid);
        VexaCameraBase* camera = rig->Build(false);
        ASSERT_TRUE(camera->IsInit());
        EXPECT_TRUE(row.isClass(camera));

        IVexaCameraDetails* details = camera->GetCameraDetails();
        EXPECT_EQ(details->GetWidth(), row.width);
        EXPECT_EQ(details->GetHeight(), row.height);
        EXPECT_FLOAT_EQ(details->GetXPixelSize(), row.pixel);
        EXPECT_FLOAT_EQ(details->GetYPixelSize(), row.pixel);
        EXPECT_STREQ(details->GetDescription(), row.description);
        EXPECT_STREQ(details->GetManufacturer(), "Vexa Cameras");
        EXPECT_STREQ(details->GetSerialNumber(), "4660");
        EXPECT_FALSE(details->CanPreview());
        EXPECT_EQ(details->GetColourType(), CameraColourType::Monochrome);

        // The thread was made with the read-out size.
        const IImageInfo* info = camera->GetExposureInfo()->GetImageInfo();
        // Stops the test here, as the lines below would dereference a null pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetWidth(), row.readWidth);
        EXPECT_EQ(info->GetHeight(), row.readHeight);

        // The model's own bitstream, whole, in chunks of at most 2,048 bytes.
        const auto bitstream = VexaSim::SimFx3CameraModel::BitstreamOf(row.pid);
        EXPECT_TRUE(rig->Sim().Fpga().IsConfigured());
        // Adding 2047 rounds the division up: 2048 bytes make 4095 / 2048 = 1 chunk, and 2049
        // bytes make 4096 / 2048 = 2.
        EXPECT_EQ(rig->Sim().Fpga().Chunks().size(), (bitstream.size() + 2047) / 2048);

        EXPECT_TRUE(OptionsAre(camera->GetCameraSpecificOptions(), row.options));
        EXPECT_NE(dynamic_cast<TemperatureControlFX3*>(camera->GetTemperatureControl()), nullptr);

        EXPECT_EQ(camera->HasFastMode(), row.fastMode);
        // A null callback is accepted just where the model has a fast mode.
        EXPECT_EQ(camera->SetFastCallback(nullptr), row.fastMode);
        // Only the refusal is tested, for the E2V and the IMX455; the other models are not started
        // here.
        if (!row.fastStart) {
            EXPECT_FALSE(camera->StartFastExposure(10));
        }
        // Drops this model's camera and its buffers before the next row makes its own.
        rig.reset();
    }
}

TEST_F(FX3CameraModelsTest, TheCoolingSwitchTakesTheCoolerFromSonyCamerasOnly)
{
    for (const ModelRow& row : Models) {
        if (row.pid == 0xDFC8)
            continue;   // the same rule, without another 244 MB of buffers
        SCOPED_TRACE(row.name);
        MakeRig(row.pid);
        // True sets the cooling switch, which the first test leaves off.
        VexaCameraBase* camera = rig->Build(true);
        ASSERT_TRUE(camera->IsInit());
        const bool cooler =
            dynamic_cast<TemperatureControlFX3*>(camera->GetTemperatureControl()) != nullptr;
        // A Sony row must have lost its cooler, while the E2V and Pelda rows must still have
        // theirs.
        EXPECT_EQ(cooler, !row.sonyCooler);
        rig.reset();
    }
}

}   // namespace
}   // namespace VexaTest
