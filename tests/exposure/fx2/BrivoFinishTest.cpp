/*
 * Checks what the Brivo control does with the words a camera sends: waiting for the busy pin,
 * cutting the subframe out of the full sensor, and using the reference rows to correct the ADC
 * offset. Expose plays one exposure in the order the control needs, InitExposure, then the served
 * words, then DownloadExposure, and keeps the same control between calls. That matters for the
 * black level, which depends on the time since the previous download. Time comes from a clock the
 * tests move by hand.
 */
#include "exposure/fx2/ExposureControlBrivo.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "exposure/buffers/IImageBuffer.h"
#include "exposure/records/IExposureResult.h"
#include "support/exposure/Fx2ExposureFixture.h"

using namespace VexaTest;
using VexaCore::ExposureControlBrivo;
using VexaCore::VexaCameraType;

namespace {

uint16_t Pattern(int x, int y)
{
    // Steps of 7 along a row and 131 between rows make a shifted crop visible. The subframe's
    // first pixel, (10, 20), is 70 + 2620 + 1 = 2691.
    return static_cast<uint16_t>((7 * x + 131 * y + 1) & 0xFFFF);
}

}   // namespace

// The Brivo camera sends its probe word, the whole 1000 x 800 sensor at the bins and, when
// asked for, nine reference rows (8 / YBin + 1 at y bin 1): eight at a decoy level and the
// last at the level whose mean the black level reads.
class BrivoFinish : public Fx2ExposureFixture
{
protected:
    BrivoFinish()
    {
        blackLevel.SetBlackLevelOptimum(2500);
        fields.subframe = true;
        fields.xStart = 10;
        fields.yStart = 20;
        fields.xNum = 100;
        fields.yNum = 50;
    }

    // One exposure and download; answers the result.
    const VexaCore::IExposureResult* Expose(bool preCharge = false, bool referenceRows = false,
                                            uint16_t level = 0)
    {
        // Made only when there is none, so a second Expose is a later exposure of the same
        // control. A test that wants a fresh start resets the control first.
        if (control == nullptr)
            Make(VexaCameraType::CameraTypeBrivo);
        fields.preChargeInSlowMode = preCharge;
        Control().InitExposure(&fields, 0.1f);
        std::vector<uint16_t> words = {0x5A5A};
        for (int y = 0; y < SensorHeight; ++y)
            for (int x = 0; x < SensorWidth; ++x) {
                // In this mode each pixel is two words, the pre-charge one first. Flipping the top
                // bit makes the two differ, so a swapped or split pair would be noticed.
                if (preCharge)
                    words.push_back(static_cast<uint16_t>(Pattern(x, y) ^ 0x8000));
                words.push_back(Pattern(x, y));
            }
        if (referenceRows) {
            // The decoy rows at 999 would pull the mean far from the level if they were averaged
            // in.
            words.insert(words.end(), 8 * SensorWidth, 999);
            words.insert(words.end(), SensorWidth, level);
        }
        ServeWords(std::move(words));
        return Control().DownloadExposure(&info);
    }

    std::vector<uint16_t> Image(size_t words) const
    {
        // The caller must not ask for more words than the buffer holds, since the length is not
        // checked here.
        const uint16_t* p = control->GetImageBuffer()->Pixels();
        return std::vector<uint16_t>(p, p + words);
    }

    ExposureFields fields = ExposureFields::Whole(SensorWidth, SensorHeight);
};

TEST_F(BrivoFinish, TheSubframeIsCutOutOfTheWholeSensorInPlace)
{
    for (bool preCharge : {false, true}) {
        SCOPED_TRACE(preCharge ? "pre-charge pairs" : "plain pixels");
        ASSERT_TRUE(Expose(preCharge)->Success());

        std::vector<uint16_t> expected;
        // With pre-charge the window is 100 * 50 * 2 = 10000 words, otherwise 5000.
        for (int r = 0; r < 50; ++r)
            for (int c = 0; c < 100; ++c) {
                if (preCharge)
                    expected.push_back(static_cast<uint16_t>(Pattern(10 + c, 20 + r) ^ 0x8000));
                expected.push_back(Pattern(10 + c, 20 + r));
            }
        EXPECT_EQ(Image(expected.size()), expected);
    }
}

TEST_F(BrivoFinish, AWindowPastTheEdgesKeepsItsInFramePixelsAndZeroesTheRest)
{
    struct Row
    {
        const char* name;
        int xStart;
        int yStart;
    };
    // clang-format off
    const Row rows[] = {
        {"past the right edge", 950, 20},
        {"past the bottom edge", 10, 780},
        {"past both", 950, 780},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fields.xStart = row.xStart;
        fields.yStart = row.yStart;
        ASSERT_TRUE(Expose()->Success());

        std::vector<uint16_t> expected;
        for (int r = 0; r < 50; ++r)
            for (int c = 0; c < 100; ++c) {
                const int x = row.xStart + c;
                const int y = row.yStart + r;
                // From xStart 950 columns 50 to 99 lie outside, and from yStart 780 rows 20 to 49.
                // The check on x matters on its own, because reading past a row's end would fetch
                // pixels of the next row.
                expected.push_back(x < SensorWidth && y < SensorHeight ? Pattern(x, y) : 0);
            }
        EXPECT_EQ(Image(expected.size()), expected);
    }
}

TEST_F(BrivoFinish, TheCropAtBinsUsesTheBinnedStrideAndStart)
{
    std::vector<uint16_t> frame(40 * 30);
    // Each value is its own index, so the result shows where every word was taken from.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint16_t>(i);
    // The first row starts at 3 * 40 + 5 = 125 and the second one stride later, at 165.
    ExposureControlBrivo::CropSubframe(frame.data(), 1, 40, 30, 5, 3, 4, 2);
    EXPECT_EQ(std::vector<uint16_t>(frame.begin(), frame.begin() + 8),
              (std::vector<uint16_t>{125, 126, 127, 128, 165, 166, 167, 168}));
}

TEST_F(BrivoFinish, TheReferenceMeanMovesTheOffsetOnlyWhenItStraysAndTheOffsetChanges)
{
    struct Row
    {
        const char* name;
        uint16_t level;
        bool offsetChanges;
        int gapMs;
        std::vector<std::string> adc;
        bool flag;
    };
    // clang-format off
    const Row rows[] = {
        {"within 100 of the optimum", 2550, true, 100, {}, false},
        {"200 above", 2700, true, 100,
         {"ADC.GetPreviewOffsetAdjustment(200)", "ADC.SetPreviewOffsetValue(20)",
          "ADC.SetPreviewOffset(20)"},
         true},
        {"300 below", 2200, true, 100,
         {"ADC.GetPreviewOffsetAdjustment(-300)", "ADC.SetPreviewOffsetValue(-30)",
          "ADC.SetPreviewOffset(-30)"},
         true},
        {"an adjustment that keeps the offset", 2700, false, 100,
         {"ADC.GetPreviewOffsetAdjustment(200)"}, false},
        {"600 ms after the previous download", 2700, true, 600, {}, false},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new control has no previous download, so the gap of each row is measured from the
        // row's own first exposure.
        control.reset();
        adc.SetOffset(0);
        // The null function leaves the fake's own adjustment in force, which answers 20 for a
        // difference of 200. The other one returns the current offset, so nothing is written and
        // the flag stays off.
        adc.SetAdjustment(row.offsetChanges ? nullptr
                                            : std::function<int(int, int)>(
                                                  [](int current, int) { return current; }));
        blackLevel.SetAllowAdjustment(true);
        ASSERT_TRUE(Expose(false, true, row.level)->Success()) << "a first download";
        clock->Advance(row.gapMs);
        // Only the second exposure is judged, so the traffic of the first is dropped.
        journal.Clear();

        const VexaCore::IExposureResult* result = Expose(false, true, row.level);

        ASSERT_TRUE(result->Success());
        // The named sources are left out, which leaves the ADC calls: 2700 - 2500 = 200 and 2200 -
        // 2500 = -300.
        EXPECT_EQ(Traffic({"FX2", "Par", "Platform"}), row.adc);
        EXPECT_EQ(result->BlackLevelAdjustmentError(), row.flag);
    }
}

TEST_F(BrivoFinish, AdjustmentAllowedAfterTheExposureStartedFindsNoReferenceRowsToRead)
{
    Make(VexaCameraType::CameraTypeBrivo);
    blackLevel.SetAllowAdjustment(true);
    // Gives the next download a recent predecessor, so the time gap cannot be the reason that no
    // adjustment follows.
    ASSERT_TRUE(Expose(false, true, 2700)->Success());
    clock->Advance(100);

    // Off at InitExposure: the camera sends no reference rows; on before the download ends.
    blackLevel.SetAllowAdjustment(false);
    fields.preChargeInSlowMode = false;
    Control().InitExposure(&fields, 0.1f);
    blackLevel.SetAllowAdjustment(true);
    // The probe word and the sensor, without reference rows. Every word is 200 above the optimum,
    // so a mean taken from any of them would have led to an ADC call.
    std::vector<uint16_t> words(1 + SensorWidth * SensorHeight, 2700);
    ServeWords(std::move(words));
    journal.Clear();

    const VexaCore::IExposureResult* result = Control().DownloadExposure(&info);

    ASSERT_TRUE(result->Success());
    EXPECT_EQ(journal.Count("ADC.GetPreviewOffsetAdjustment"), 0u);
    EXPECT_FALSE(result->BlackLevelAdjustmentError());
}

// In the rows with -1 the pin stays busy, so only the failed read, the abort or the time limit can
// end the wait.
TEST_F(BrivoFinish, TheBusyPinIsWaitedOutBeforeTheProbeAndNeverForever)
{
    struct Row
    {
        const char* name;
        int busyReads;   // -1: busy for ever
        bool failRead;
        bool abort;
        size_t pinReads;
        bool timedOut;
    };
    // clang-format off
    const Row rows[] = {
        {"busy for three reads", 3, false, false, 4, false},
        {"the pin cannot be read", -1, true, false, 1, false},
        {"an abort ends the wait", -1, false, true, 1, false},
        {"busy for ever times out after 10 s", -1, false, false, 10001, true},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(VexaCameraType::CameraTypeBrivo);
        fx2.SetInput(ExposureControlBrivo::BusyPin, row.busyReads < 0);
        // Three scripted busy answers come before the steady input, which is free here, so the
        // fourth read ends the wait.
        if (row.busyReads > 0)
            fx2.ScriptInput(ExposureControlBrivo::BusyPin, std::vector<bool>(3, true));
        if (row.failRead)
            fx2.Script().FailNext("GetBit");
        fx2.Script().OnCall("GetBit", [&](FakeCall&) {
            // Each read costs 1 ms of fake time, so the 10 s limit is passed at read 10001 without
            // any real waiting.
            clock->Advance(1);
            if (row.abort)
                info.Abort();
        });
        // Clears an abort left by the row before, which would otherwise end this wait early.
        info.Reset();
        log.Clear();
        journal.Clear();
        fields.subframe = false;

        Expose();

        EXPECT_EQ(journal.Count("FX2.GetBit"), row.pinReads);
        EXPECT_EQ(log.Contains("ExposureControlBrivo::PrepareExpectedData - Busy Timeout!"),
                  row.timedOut);
        // The callback refers to the loop's row, so it is removed before that row is gone.
        fx2.Script().OnCall("GetBit", nullptr);
        fx2.SetInput(ExposureControlBrivo::BusyPin, false);
    }
}
