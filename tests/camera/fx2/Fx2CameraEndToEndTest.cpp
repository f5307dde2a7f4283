/*
 * Takes a camera of each tested family from a simulated power-up through exposure and download to
 * the published image, and compares that image with the simulator's pattern pixel by pixel.
 * PowerUp gives the start-up model a sensor size and builds the camera, Expose arms a frame of the
 * same size and polls until the result is published, and Differences reports what does not match
 * as text. The steps are repeated after a suspend and resume, so the camera object has to work on
 * a reopened device.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "camera/fx2/VexaCameraSciCam.h"
#include "camera/fx2/VexaCameraSonySci.h"
#include "camera/fx2/VexaCameraVym.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/records/IImageInfo.h"
#include "exposure/threads/IExposureInfo.h"
#include "sim/usb/SimFx2ImageStream.h"
#include "support/camera/Fx2FamilyFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using VexaSim::SimFx2ImageSpec;
using VexaSim::SimFx2ImageStream;

namespace {

// Used both for the size the camera learns at start-up and for the frame the simulator sends; the
// two must agree or the download does not fit the image.
constexpr int Width = 640;
constexpr int Height = 480;
// The image stamp owns the lowest bit of the first pixels.
constexpr int StampedPixels = 128;

class Fx2CameraEndToEndTest : public Fx2FamilyFixture
{
protected:
    // The size goes into the start-up model before Make, because the camera is already initialised
    // when Make returns.
    IVexaCameraEditor& PowerUp(VexaCameraType type)
    {
        Power(type);
        VexaSim::SimFx2StartupModel::Information info;
        info.width = Width;
        info.height = Height;
        Startup().SetInformation(info);
        switch (type) {
            case VexaCameraType::CameraTypeSciCam:
                return Make<VexaCameraSciCam>();
            case VexaCameraType::CameraTypeSonySci:
                return Make<VexaCameraSonySci>();
            default:
                return Make<VexaCameraVym>();
        }
    }

    // One exposure through the camera; true once its image is published (within a minute).
    bool Expose(IVexaCameraEditor& camera, float seconds)
    {
        SimFx2ImageSpec spec;
        spec.width = Width;
        spec.height = Height;
        rig->Controller().Image().Arm(spec);
        IExposureInfo* info = camera.GetExposureInfo();
        // The previous exposure's image may still be marked ready. A buffer pointer that differs
        // from this one tells the new image from the old.
        const IImageBuffer* before = info->GetImageBuffer();
        if (!camera.StartExposure(seconds))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            // Waiting for Idle as well keeps the next exposure from starting while this one is
            // still finishing.
            if (info->GetIsImageReady() && info->GetImageBuffer() != before &&
                info->GetExposureState() == ExposureState::Idle)
                return true;
            // A reported failure ends the wait at once instead of using up the minute.
            if (info->GetImageFailed())
                return false;
            std::this_thread::yield();
        }
        return false;
    }

    // The pixels that differ from the simulated pattern, but for the stamp's bits (and the last
    // pixel of a SonySci frame, which the camera does not send whole).
    std::vector<std::string> Differences(IVexaCameraEditor& camera, bool lastPixelFree)
    {
        std::vector<std::string> wrong;
        const IImageBuffer* buffer = camera.GetExposureInfo()->GetImageBuffer();
        const IImageInfo* image = camera.GetExposureInfo()->GetImageInfo();
        // A missing or wrongly sized image is returned as text too, so the caller's comparison
        // with an empty list fails and prints the reason. It also keeps the loop below from
        // reading past a smaller buffer.
        if (buffer == nullptr || image == nullptr)
            return {"no image"};
        if (image->GetWidth() != Width || image->GetHeight() != Height)
            return {"image of " + std::to_string(image->GetWidth()) + " x " +
                    std::to_string(image->GetHeight())};
        const unsigned short* pixels = buffer->Pixels() + buffer->StartIndex();
        // Stops after five mismatches, so a wholly wrong frame still gives a short message.
        for (int i = 0; i < Width * Height && wrong.size() < 5; ++i) {
            if (lastPixelFree && i == Width * Height - 1)
                continue;
            // The index is split into column and row: pixel 645 is column 5 of row 1.
            unsigned short expected = SimFx2ImageStream::DefaultPattern(i % Width, i / Width);
            unsigned short seen = pixels[i];
            if (i < StampedPixels) {
                // Setting the lowest bit on both sides hides the stamp and nothing else: 6 and 7
                // both become 7, while 6 and 8 become 7 and 9 and still differ.
                expected |= 1;
                seen |= 1;
            }
            if (seen != expected)
                wrong.push_back("pixel " + std::to_string(i) + ": " + std::to_string(pixels[i]) +
                                " for " + std::to_string(expected));
        }
        return wrong;
    }
};

}   // namespace

TEST_F(Fx2CameraEndToEndTest, EachFamilyExposesFromPowerUpAndAgainAfterASuspend)
{
    for (VexaCameraType type : {VexaCameraType::CameraTypeVym, VexaCameraType::CameraTypeSciCam,
                                VexaCameraType::CameraTypeSonySci}) {
        SCOPED_TRACE(static_cast<int>(type));
        IVexaCameraEditor& camera = PowerUp(type);
        ASSERT_TRUE(camera.IsInit());
        const bool lastPixelFree = type == VexaCameraType::CameraTypeSonySci;
        // The Vym frame carries the sensor's start offset of 1.
        const int start = type == VexaCameraType::CameraTypeVym ? 1 : 0;

        for (float seconds : {0.0f, 0.1f}) {
            SCOPED_TRACE(seconds);
            // Cleared for each exposure so that the count below belongs to this one alone; a
            // repeated read-out request would make it two.
            rig->Controller().Image().ClearReadOuts();
            ASSERT_TRUE(Expose(camera, seconds));
            EXPECT_EQ(Differences(camera, lastPixelFree), std::vector<std::string>{});
            const auto readOuts = rig->Controller().Image().ReadOuts();
            ASSERT_EQ(readOuts.size(), 1u);
            EXPECT_EQ(readOuts[0].width, Width);
            EXPECT_EQ(readOuts[0].height, Height);
            EXPECT_EQ(readOuts[0].xStart, start);
            EXPECT_EQ(readOuts[0].yStart, start);
            EXPECT_EQ(readOuts[0].xBin, 1);
        }

        camera.Suspend();
        // The device has to be open again before Resume, which goes on using the same camera
        // object.
        ASSERT_TRUE(rig->PowerUp()->Reopen());   // as the registry does before it resumes
        camera.Resume();
        ASSERT_TRUE(Expose(camera, 0.0f));
        EXPECT_EQ(Differences(camera, lastPixelFree), std::vector<std::string>{});
        EndCamera();
    }
}
