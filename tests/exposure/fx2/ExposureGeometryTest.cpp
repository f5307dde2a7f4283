/*
 * Checks how InitExposure turns the requested window, bins and modes into the image size, the
 * buffer size and the number of bytes that DownloadExposure then reads. The table test runs both
 * steps for a row and compares the image info, the buffer and the bytes taken from the bus. The
 * other tests cover the two image buffers, which take turns from one exposure to the next and are
 * emptied by Shutdown until InitExposure sizes one again.
 */
#include "exposure/fx2/ExposureControlBase.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "exposure/buffers/IImageBuffer.h"
#include "exposure/records/IExposureResult.h"
#include "support/exposure/Fx2ExposureFixture.h"

using namespace VexaTest;
using VexaCore::VexaCameraType;

// Adds nothing to the base; it gives these tests a suite name of their own.
class ExposureGeometry : public Fx2ExposureFixture
{};

TEST_F(ExposureGeometry, TheGeometryGivesTheImageAndTheBytesTheDownloadExpects)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        std::function<void(ExposureFields&)> set;
        bool interlaced;
        bool adjustBlackLevel;
        int width;
        int height;
        int yStart;
        // An ordinary pixel takes 2 bytes, so 1000 x 800 gives 1,600,000; pre-charge doubles that
        // and oversampling triples it. The buffer can exceed width x height x 2 where more is read
        // than the image keeps.
        int bufferSize;   // the image info's, in bytes before the 8-bit halving
        int64_t downloaded;   // bytes the download reads
        bool hiRes;
        bool oddBin;
    };
    const auto none = [](ExposureFields&) {};
    // Brivo reads the sensor at bin 2 whatever the window: 500 x 400 x 2 = 400,000 bytes.
    // Reference rows add 5,000, which is five rows of 500 pixels, while the image stays 100 / 2 by
    // 50 / 2.
    const auto brivoWindow = [](ExposureFields& f) {
        f.xBin = 2;
        f.yBin = 2;
        f.xStart = 10;
        f.yStart = 20;
        f.xNum = 100;
        f.yNum = 50;
        f.subframe = true;
    };
    const Row rows[] = {
        {"full frame at bin 1", VexaCameraType::CameraTypeVym, none, false, false, 1000, 800, 0,
         1600000, 1600000, false, false},
        {"pre-charge doubles the bytes", VexaCameraType::CameraTypeZelk,
         [](ExposureFields& f) { f.preChargeMode = 2; }, false, false, 1000, 800, 0, 3200000,
         3200000, false, false},
        {"pre-charge mode 1 is none", VexaCameraType::CameraTypeZelk,
         [](ExposureFields& f) { f.preChargeMode = 1; }, false, false, 1000, 800, 0, 1600000,
         1600000, false, false},
        {"oversampling triples them", VexaCameraType::CameraTypeSciCam,
         [](ExposureFields& f) { f.overSampled = true; }, false, false, 1000, 800, 0, 4800000,
         4800000, false, false},
        {"SonySci 8-bit rounds the row up to even", VexaCameraType::CameraTypeSonySci,
         [](ExposureFields& f) {
             // 997 / 2 is 498.5, and the image gets 500 pixels a row. In 8-bit mode the camera
             // sends one byte for each, so the download is half of the 800,000 byte buffer.
             f.xNum = 997;
             f.xBin = 2;
             f.eightBit = true;
         },
         false, false, 500, 800, 0, 800000, 400000, false, false},
        {"Brivo reads the whole sensor and its reference rows", VexaCameraType::CameraTypeBrivo,
         brivoWindow, false, true, 50, 25, 20, 405000, 405000, false, false},
        {"Brivo slow-mode pre-charge has no reference rows", VexaCameraType::CameraTypeBrivo,
         [&](ExposureFields& f) {
             brivoWindow(f);
             f.preChargeInSlowMode = true;
         },
         false, true, 50, 25, 20, 800000, 800000, false, false},
        {"Brivo slow-mode pre-charge in preview has them", VexaCameraType::CameraTypeBrivo,
         [&](ExposureFields& f) {
             brivoWindow(f);
             f.preChargeInSlowMode = true;
             f.preview = true;
         },
         false, true, 50, 25, 20, 405000, 405000, false, false},
        {"Brivo without adjustment has none", VexaCameraType::CameraTypeBrivo, brivoWindow, false,
         false, 50, 25, 20, 400000, 400000, false, false},
        {"interlaced at y bin 1 is hi-res with both fields", VexaCameraType::CameraTypeVym,
         [](ExposureFields& f) {
             // Interlaced rows come in pairs: 801 rows become 800, and a start at row 3 moves back
             // to 2.
             f.yNum = 801;
             f.yStart = 3;
         },
         true, false, 1000, 800, 2, 1600000, 1600000, true, false},
        {"interlaced at y bin 3 reads one field at bin 1", VexaCameraType::CameraTypeVym,
         [](ExposureFields& f) {
             // One field holds 400 of the 800 rows, so 1000 x 400 x 2 = 800,000 bytes are read and
             // buffered although the image info gives 267 rows. A y bin of 3 also sets the odd-bin
             // flag, which 2 does not.
             f.yNum = 801;
             f.yBin = 3;
         },
         true, false, 1000, 267, 0, 800000, 800000, false, true},
        {"interlaced at y bin 2 reads one field at bin 1", VexaCameraType::CameraTypeZelk,
         [](ExposureFields& f) {
             f.yNum = 800;
             f.yBin = 2;
         },
         true, false, 1000, 400, 0, 800000, 800000, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(row.type);
        details.SetIsInterlaced(row.interlaced);
        blackLevel.SetAllowAdjustment(row.adjustBlackLevel);
        ExposureFields fields = ExposureFields::Whole(SensorWidth, SensorHeight);
        row.set(fields);
        log.Clear();

        ASSERT_TRUE(Control().InitExposure(&fields, 0.1f));
        const VexaCore::ImageInfo* image = Control().GetImageInfo();
        EXPECT_EQ(image->GetWidth(), row.width);
        EXPECT_EQ(image->GetHeight(), row.height);
        EXPECT_EQ(image->GetYStart(), row.yStart);
        EXPECT_EQ(image->GetXBin(), fields.xBin);
        EXPECT_EQ(image->GetYBin(), fields.yBin);
        EXPECT_EQ(image->GetImageBufferSize(), row.bufferSize);
        EXPECT_EQ(image->GetIsOddBin(), row.oddBin);
        EXPECT_EQ(image->GetHasPrecharge(),
                  fields.preChargeMode == 2 ||
                      (row.type == VexaCameraType::CameraTypeBrivo && fields.preChargeInSlowMode &&
                       !fields.preview));
        ASSERT_NE(Control().GetImageBuffer(), nullptr);
        EXPECT_EQ(Control().GetImageBuffer()->NmrBytes(), row.bufferSize);
        EXPECT_EQ(log.Count("--Switch to "), 1u);

        // Brivo reads one probe word before the image, 2 bytes that BytesGot does not count.
        ServeZeros(row.downloaded + (row.type == VexaCameraType::CameraTypeBrivo ? 2 : 0));
        const VexaCore::IExposureResult* result = Control().DownloadExposure(&info);
        EXPECT_TRUE(result->Success());
        EXPECT_EQ(result->IsHiRes(), row.hiRes);
        EXPECT_EQ(BytesGot(), row.downloaded);
    }
}

TEST_F(ExposureGeometry, EachExposureSizesTheOtherBufferAndMakesItCurrent)
{
    Make(VexaCameraType::CameraTypeVym);
    ExposureFields fields = ExposureFields::Whole(100, 10);
    Control().InitExposure(&fields, 0.1f);
    const VexaCore::IImageBuffer* first = Control().GetImageBuffer();
    // The pointers show the alternation: the third exposure returns to the first buffer, so the
    // buffer just used is not sized again by the exposure that follows.
    Control().InitExposure(&fields, 0.1f);
    const VexaCore::IImageBuffer* second = Control().GetImageBuffer();
    Control().InitExposure(&fields, 0.1f);

    EXPECT_NE(first, second);
    EXPECT_EQ(Control().GetImageBuffer(), first);
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"--Switch to Second", "--Switch to First",
                                        "--Switch to Second"}));
}

TEST_F(ExposureGeometry, ShutdownEmptiesTheBuffersAndTheNextExposureSizesOneAgain)
{
    Make(VexaCameraType::CameraTypeZelk);
    ExposureFields fields = ExposureFields::Whole(100, 10);
    Control().InitExposure(&fields, 0.1f);
    Control().Shutdown();
    // The buffer object is still there after the shut-down and can be asked for its size; its
    // bytes are gone.
    EXPECT_EQ(Control().GetImageBuffer()->NmrBytes(), 0);

    const VexaCore::IExposureResult* result = Control().DownloadExposure(&info);
    EXPECT_FALSE(result->Success()) << "no buffer after a shut-down";
    EXPECT_TRUE(log.Contains("DownloadExposure - No Buffer!"));

    Control().InitExposure(&fields, 0.1f);
    // 100 x 10 pixels of 2 bytes.
    EXPECT_EQ(Control().GetImageBuffer()->NmrBytes(), 2000);
    ServeZeros(2000);
    EXPECT_TRUE(Control().DownloadExposure(&info)->Success());
}
