/*
 * Checks the live exposure settings of a camera and the plain record that takes a snapshot of
 * them. The settings keep pointers to the camera's details, which the checked setters consult, and
 * to a preview control, which owns the preview flag. A refused call returns a non-zero code and
 * must leave the stored values alone. Changes of binning and dark mode raise events, counted here
 * by an EventRecorder. SetFrom goes past both the checks and these events, and the tests compare
 * whole views as lists of text to show that no value was missed.
 */
#include "exposure/records/ExposureSettings.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "camera/VexaCameraDetails.h"
#include "camera/controls/preview/PreviewControl.h"
#include "camera/controls/preview/PreviewControlEmpty.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "support/common/EventRecorder.h"

using namespace VexaCore;
using VexaTest::EventRecorder;

namespace {

// Every value of an exposure view, as text, so that two views compare whole.
std::vector<std::string> Read(const IVexaCameraExposureDetails& d)
{
    auto b = [](bool v) { return std::string(v ? "true" : "false"); };
    // The order matters to the constructor test, which replaces entries 0, 1 and 4 to 7 by index.
    // The awaiting-trigger flag is not part of this view, so tests check it separately. The
    // overlapped time is printed with six decimals, so 0 reads as 0.000000.
    return {
        "xBin " + std::to_string(d.GetXBin()),
        "yBin " + std::to_string(d.GetYBin()),
        "xBinMax " + std::to_string(d.GetXBinMax()),
        "yBinMax " + std::to_string(d.GetYBinMax()),
        "xStart " + std::to_string(d.GetXStart()),
        "yStart " + std::to_string(d.GetYStart()),
        "xNum " + std::to_string(d.GetXNum()),
        "yNum " + std::to_string(d.GetYNum()),
        "subframe " + b(d.IsSubframe()),
        "preview " + b(d.GetIsPreview()),
        "preChargeMode " + std::to_string(d.GetPreChargeMode()),
        "preChargeInSlowMode " + b(d.GetPreChargeInSlowMode()),
        "continuous " + b(d.GetIsContinuousExposure()),
        "darkMode " + b(d.GetInDarkMode()),
        "8bit " + b(d.GetIn8BitMode()),
        "subSample " + b(d.GetInSubSampleMode()),
        "overSampled " + b(d.GetIsOverSampled()),
        "switchAmplifier " + b(d.GetSwitchAmplifier()),
        "stopGuiding " + b(d.GetStopGuidingBeforeDownload()),
        "fifo " + b(d.GetIsFIFO()),
        "overlapped " + std::to_string(d.GetOverlappedExposureTime()),
    };
}

// A 1000 x 800 camera with a real preview control.
struct Frame
{
    // Start, size and subframe flag form one value, so a single comparison can show that a refused
    // call changed none of them.
    int x, y, w, h;
    bool subframe;
};

bool operator==(const Frame& a, const Frame& b)
{
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.subframe == b.subframe;
}

class ExposureSettingsTest : public ::testing::Test
{
protected:
    // The size is set after the settings were built with a pointer to details, and the tests
    // expect the settings to see it.
    ExposureSettingsTest() { details.SetWidthAndHeight(1000, 800); }

    Frame Stored() const
    {
        return {settings.GetXStart(), settings.GetYStart(), settings.GetXNum(), settings.GetYNum(),
                settings.IsSubframe()};
    }

    // The settings point to details and preview, so both are declared first: they are then built
    // before the settings and destroyed after them.
    VexaCameraDetails details;
    PreviewControl preview;
    ExposureSettings settings{&details, &preview};
};

}   // namespace

TEST_F(ExposureSettingsTest, StartsWithItsInitialValues)
{
    // The frame starts as 0 x 0 although the camera is 1000 x 800; the full sensor is stored only
    // by a later call such as ResetSubframe. The amplifier and stop-guiding flags start true here,
    // but false in the plain record tested further down.
    const std::vector<std::string> expected = {"xBin 1",
                                               "yBin 1",
                                               "xBinMax 1",
                                               "yBinMax 1",
                                               "xStart 0",
                                               "yStart 0",
                                               "xNum 0",
                                               "yNum 0",
                                               "subframe false",
                                               "preview false",
                                               "preChargeMode 0",
                                               "preChargeInSlowMode false",
                                               "continuous false",
                                               "darkMode false",
                                               "8bit false",
                                               "subSample false",
                                               "overSampled false",
                                               "switchAmplifier true",
                                               "stopGuiding true",
                                               "fifo false",
                                               "overlapped 0.000000"};
    EXPECT_EQ(Read(settings), expected);
    EXPECT_FALSE(settings.GetIsAwaitingTrigger());
    EXPECT_EQ(settings.GetBinFactor(), 1);
}

TEST_F(ExposureSettingsTest, SetBinningStoresAtLeastOneAndAlwaysRaisesAnEvent)
{
    EventRecorder binning(settings.BinningUpdated());
    // Both values are raised to 1, which is what was stored already, and the event still comes.
    settings.SetBinning(0, -3);
    EXPECT_EQ(settings.GetXBin(), 1);
    EXPECT_EQ(settings.GetYBin(), 1);
    EXPECT_EQ(binning.Count(), 1);

    settings.SetBinning(2, 2);
    settings.SetBinning(2, 2);
    // One event from the first call and one from each call with 2, 2, although the second of those
    // changed nothing.
    EXPECT_EQ(binning.Count(), 3);

    // The maxima are the facade's to check.
    settings.SetMaxBinning(4, 4);
    settings.SetBinning(9, 3);
    EXPECT_EQ(settings.GetXBin(), 9);
    EXPECT_EQ(settings.GetYBin(), 3);
    EXPECT_EQ(settings.GetXBinMax(), 4);
    // The factor is the product of the stored bins, 9 x 3 = 27, and not of bins cut to the maximum
    // of 4.
    EXPECT_EQ(settings.GetBinFactor(), 27);
}

TEST_F(ExposureSettingsTest, SetSubFrameChecksTheFrameAgainstTheSensor)
{
    struct Row
    {
        int x, y, w, h;
        int result;
        // Used only for accepted rows; after a refusal the frame is compared with before instead.
        bool subframe;
    };
    const Frame before{5, 6, 7, 8, true};
    // A frame may touch the far edge but not cross it: 999 + 1 = 1000 is accepted, 10 + 991 = 1001
    // is refused. The full sensor is accepted without counting as a subframe. In the INT_MAX rows
    // start plus size does not fit in an int, so a check built on a plain int sum could not be
    // relied on to refuse them.
    for (const Row& row :
         {Row{0, 0, 1000, 800, 0, false}, Row{10, 0, 991, 800, 1, false},
          Row{10, 10, 100, 100, 0, true}, Row{999, 799, 1, 1, 0, true},
          Row{-1, 0, 10, 10, 1, false}, Row{0, -1, 10, 10, 1, false}, Row{0, 0, 0, 10, 1, false},
          Row{0, 0, 10, -2, 1, false}, Row{0, 0, 1000, 801, 1, false},
          Row{1, 0, INT_MAX, 800, 1, false}, Row{INT_MAX, 0, INT_MAX, 1, 1, false},
          Row{0, 1, 1000, INT_MAX, 1, false}}) {
        SCOPED_TRACE(std::to_string(row.x) + ", " + std::to_string(row.y) + ", " +
                     std::to_string(row.w) + ", " + std::to_string(row.h));
        // Each row starts from the same valid frame, so a refused call that wrote even one value
        // shows up, and no row depends on the one before it.
        ASSERT_EQ(settings.SetSubFrame(before.x, before.y, before.w, before.h), 0);
        EXPECT_EQ(settings.SetSubFrame(row.x, row.y, row.w, row.h), row.result);
        if (row.result == 0)
            EXPECT_TRUE(Stored() == (Frame{row.x, row.y, row.w, row.h, row.subframe}));
        else
            EXPECT_TRUE(Stored() == before) << "a refused frame changed the settings";
    }
}

TEST_F(ExposureSettingsTest, PositionAndSizeAreCheckedOnTheirOwn)
{
    ASSERT_EQ(settings.SetSubFrame(0, 0, 100, 100), 0);
    // The start may move so far that the kept size reaches past the edge.
    EXPECT_EQ(settings.SetSubFramePosition(999, 0), 0);
    // 999 + 100 reaches 1099 on a sensor 1000 wide, and the position is still taken because only
    // the start itself is checked.
    EXPECT_TRUE(Stored() == (Frame{999, 0, 100, 100, true}));
    // The start must lie on the sensor: 999 is the last valid x, while 1000 and a y of 800 are
    // already outside.
    for (auto [x, y] :
         {std::pair{1000, 0}, std::pair{0, 800}, std::pair{-1, 0}, std::pair{0, -1}}) {
        EXPECT_EQ(settings.SetSubFramePosition(x, y), 1) << x << ", " << y;
        EXPECT_TRUE(Stored() == (Frame{999, 0, 100, 100, true}));
    }

    // The size is checked with the stored start.
    EXPECT_EQ(settings.SetSubFrameSize(2, 2), 1);
    // With the start at 999 a width of 2 would end at 1001 and was refused above; a width of 1
    // ends exactly at 1000.
    EXPECT_EQ(settings.SetSubFrameSize(1, 800), 0);
    EXPECT_TRUE(Stored() == (Frame{999, 0, 1, 800, true}));

    // Going back to the full sensor also clears the subframe flag.
    settings.ResetSubframe();
    EXPECT_TRUE(Stored() == (Frame{0, 0, 1000, 800, false}));
}

TEST_F(ExposureSettingsTest, CapabilityChecksRefuseWithFiveOrOneAndChangeNothing)
{
    // In each row grant gives the camera one capability, set asks for the value that is not the
    // initial one, and get tells whether it was taken. The amplifier starts switched on, so its
    // row sets false and its get is negated. Continuous exposure and dark mode refuse with 5, the
    // others with 1.
    struct Row
    {
        const char* name;
        std::function<void(VexaCameraDetails&)> grant;
        std::function<int(ExposureSettings&)> set;
        std::function<bool(ExposureSettings&)> get;
        int refusal;
    };
    const std::vector<Row> rows = {
        {"continuous", [](VexaCameraDetails& d) { d.SetCanDoContinuousExposures(true); },
         [](ExposureSettings& s) { return s.SetIsContinuousExposure(true); },
         [](ExposureSettings& s) { return s.GetIsContinuousExposure(); }, 5},
        {"dark mode", [](VexaCameraDetails& d) { d.SetHasShutter(true); },
         [](ExposureSettings& s) { return s.SetInDarkMode(true); },
         [](ExposureSettings& s) { return s.GetInDarkMode(); }, 5},
        {"8-bit", [](VexaCameraDetails& d) { d.SetHas8BitMode(true); },
         [](ExposureSettings& s) { return s.SetIn8BitMode(true); },
         [](ExposureSettings& s) { return s.GetIn8BitMode(); }, 1},
        {"amplifier", [](VexaCameraDetails& d) { d.SetCanSwitchAmplifier(true); },
         [](ExposureSettings& s) { return s.SetSwitchAmplifier(false); },
         [](ExposureSettings& s) { return !s.GetSwitchAmplifier(); }, 1},
        {"FIFO", [](VexaCameraDetails& d) { d.SetHasFIFO(true); },
         [](ExposureSettings& s) { return s.SetIsFIFO(true); },
         [](ExposureSettings& s) { return s.GetIsFIFO(); }, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new camera that has been granted nothing, so the refusal is down to the missing
        // capability. The second camera below differs from it only by the one grant.
        VexaCameraDetails lacking;
        ExposureSettings without(&lacking);
        EXPECT_EQ(row.set(without), row.refusal);
        EXPECT_FALSE(row.get(without));

        VexaCameraDetails capable;
        row.grant(capable);
        ExposureSettings with(&capable);
        EXPECT_EQ(row.set(with), 0);
        EXPECT_TRUE(row.get(with));
    }
}

TEST_F(ExposureSettingsTest, DarkModeRaisesAnEventOnlyOnAChange)
{
    EventRecorder dark(settings.DarkModeUpdated());
    EXPECT_EQ(settings.SetInDarkMode(true), 5);   // no shutter
    EXPECT_EQ(dark.Count(), 0);

    // The shutter is granted after the settings were built, and the next call must already see it,
    // so the capability is looked up at each call.
    details.SetHasShutter(true);
    EXPECT_EQ(settings.SetInDarkMode(true), 0);
    EXPECT_EQ(settings.SetInDarkMode(true), 0);
    // The second true was accepted with 0 but changed nothing, so it raised no event.
    EXPECT_EQ(dark.Count(), 1);
    EXPECT_EQ(settings.SetInDarkMode(false), 0);
    EXPECT_EQ(dark.Count(), 2);
}

TEST_F(ExposureSettingsTest, UncheckedSettersStoreWhateverTheyAreGiven)
{
    // Each value differs from its initial one, so a setter that stores nothing is noticed. The
    // fixture's camera has been granted no capability, which these setters do not ask about.
    settings.SetInSubSampleMode(true);
    settings.SetIsAwaitingTrigger(true);
    settings.SetIsOverSampled(true);
    settings.SetStopGuidingBeforeDownload(false);
    settings.SetOverlappedExposureTime(2.5f);
    settings.SetPreChargeMode(3);
    settings.SetPreChargeInSlowMode(true);
    EXPECT_TRUE(settings.GetInSubSampleMode());
    EXPECT_TRUE(settings.GetIsAwaitingTrigger());
    EXPECT_TRUE(settings.GetIsOverSampled());
    EXPECT_FALSE(settings.GetStopGuidingBeforeDownload());
    // An exact comparison works because 2.5 has an exact float value.
    EXPECT_EQ(settings.GetOverlappedExposureTime(), 2.5f);
    EXPECT_EQ(settings.GetPreChargeMode(), 3);
    EXPECT_TRUE(settings.GetPreChargeInSlowMode());
}

TEST_F(ExposureSettingsTest, ThePreviewFlagIsThePreviewControls)
{
    // The flag is set on the control alone; the settings ask it each time and keep no copy that
    // could go stale.
    preview.SetIsPreview(true);
    EXPECT_TRUE(settings.GetIsPreview());

    // Without a control of its own the settings ask the null preview control.
    ExposureSettings orphan(&details);
    EXPECT_FALSE(orphan.GetIsPreview());
    orphan.SetPreviewControl(&preview);
    EXPECT_TRUE(orphan.GetIsPreview());
    orphan.SetPreviewControl(nullptr);
    // Passing null brings back the null control, so the answer is false although preview itself
    // still says true.
    EXPECT_FALSE(orphan.GetIsPreview());
}

TEST_F(ExposureSettingsTest, SetFromCopiesWithoutChecksOrEventsAndLeavesTheTriggerFlag)
{
    VexaCameraDetails other;
    // The source camera is 5000 x 5000, so it accepts a frame of 4000 x 3000 that SetSubFrame on
    // the fixture's 1000 x 800 camera would refuse.
    other.SetWidthAndHeight(5000, 5000);
    other.SetHasShutter(true);
    other.SetHas8BitMode(true);
    other.SetCanDoContinuousExposures(true);
    other.SetHasFIFO(true);
    other.SetCanSwitchAmplifier(true);
    PreviewControl otherPreview;
    ExposureSettings source(&other, &otherPreview);
    // From here on each value that Read shows is moved away from its initial one, so a field left
    // out of SetFrom makes the comparison below fail. A new field needs a line here as well.
    source.SetMaxBinning(8, 6);
    source.SetBinning(3, 2);
    ASSERT_EQ(source.SetSubFrame(100, 200, 4000, 3000), 0);   // larger than this camera
    otherPreview.SetIsPreview(true);
    source.SetPreChargeMode(2);
    source.SetPreChargeInSlowMode(true);
    ASSERT_EQ(source.SetIsContinuousExposure(true), 0);
    source.SetStopGuidingBeforeDownload(false);
    ASSERT_EQ(source.SetInDarkMode(true), 0);
    ASSERT_EQ(source.SetIn8BitMode(true), 0);
    source.SetInSubSampleMode(true);
    source.SetIsOverSampled(true);
    ASSERT_EQ(source.SetSwitchAmplifier(false), 0);
    ASSERT_EQ(source.SetIsFIFO(true), 0);
    source.SetOverlappedExposureTime(1.25f);
    source.SetIsAwaitingTrigger(true);

    // The recorders start just before the copy, so they count only what SetFrom itself raises.
    EventRecorder binning(settings.BinningUpdated());
    EventRecorder dark(settings.DarkModeUpdated());
    EventRecorder previewed(preview.IsPreviewUpdated());
    settings.SetFrom(&source);

    // This camera lacks every capability the source used: SetFrom checks none of them.
    EXPECT_EQ(Read(settings), Read(source));
    // The source has this flag set, so false here shows that it was left out of the copy.
    EXPECT_FALSE(settings.GetIsAwaitingTrigger());
    EXPECT_EQ(binning.Count(), 0);
    EXPECT_EQ(dark.Count(), 0);
    // The preview flag went through the preview control, which raises its own event.
    EXPECT_TRUE(preview.GetIsPreview());
    EXPECT_EQ(previewed.Count(), 1);

    // A null source is ignored: the values from the copy before must stay.
    settings.SetFrom(nullptr);
    EXPECT_EQ(Read(settings), Read(source));
}

TEST_F(ExposureSettingsTest, BinnedSizesUseIntegerDivision)
{
    VexaCameraDetails wide;
    // Wider than the fixture's camera, which would refuse a width of 1001.
    wide.SetWidthAndHeight(2000, 2000);
    ExposureSettings s(&wide);
    ASSERT_EQ(s.SetSubFrame(0, 0, 1001, 999), 0);
    s.SetBinning(2, 4);
    // 1001 / 2 gives 500 and 999 / 4 gives 249, each remainder dropped. The Calc methods below
    // must agree with these getters.
    EXPECT_EQ(s.GetNmrXPixel(), 500);
    EXPECT_EQ(s.GetNmrYPixel(), 249);
    EXPECT_EQ(s.CalcXPixels(), 500);
    EXPECT_EQ(s.CalcYPixels(), 249);
}

TEST(VexaCameraExposureDetails, ConstructorsLeaveNoFieldUnset)
{
    const std::vector<std::string> defaults = {"xBin 1",
                                               "yBin 1",
                                               "xBinMax 1",
                                               "yBinMax 1",
                                               "xStart 0",
                                               "yStart 0",
                                               "xNum 0",
                                               "yNum 0",
                                               "subframe false",
                                               "preview false",
                                               "preChargeMode 0",
                                               "preChargeInSlowMode false",
                                               "continuous false",
                                               "darkMode false",
                                               "8bit false",
                                               "subSample false",
                                               "overSampled false",
                                               "switchAmplifier false",
                                               "stopGuiding false",
                                               "fifo false",
                                               "overlapped 0.000000"};
    EXPECT_EQ(Read(VexaCameraExposureDetails()), defaults);

    // The arguments are start, size, then bins: 1, 2 is the start, 3, 4 the size and 5, 6 the
    // bins. The remaining entries must keep their defaults.
    std::vector<std::string> six = defaults;
    six[0] = "xBin 5";
    six[1] = "yBin 6";
    six[4] = "xStart 1";
    six[5] = "yStart 2";
    six[6] = "xNum 3";
    six[7] = "yNum 4";
    EXPECT_EQ(Read(VexaCameraExposureDetails(1, 2, 3, 4, 5, 6)), six);

    // A record never given its bins cannot divide by zero.
    VexaCameraExposureDetails zero(0, 0, 10, 10, 0, 0);
    // A bin of 0 counts as 1 here, so the size stays 10 / 1 = 10.
    EXPECT_EQ(zero.GetNmrXPixel(), 10);
    EXPECT_EQ(zero.GetNmrYPixel(), 10);
}

TEST(VexaCameraExposureDetails, ASnapshotCopiesEverythingAndStaysAsTaken)
{
    VexaCameraDetails details;
    details.SetWidthAndHeight(1000, 800);
    details.SetHasShutter(true);
    details.SetHasFIFO(true);
    PreviewControl preview;
    ExposureSettings settings(&details, &preview);
    // Bins, start and size differ between x and y, so a copy that swaps the two axes is caught.
    settings.SetMaxBinning(4, 4);
    settings.SetBinning(2, 3);
    ASSERT_EQ(settings.SetSubFrame(10, 20, 300, 400), 0);
    preview.SetIsPreview(true);
    settings.SetPreChargeMode(1);
    ASSERT_EQ(settings.SetInDarkMode(true), 0);
    ASSERT_EQ(settings.SetIsFIFO(true), 0);
    settings.SetStopGuidingBeforeDownload(false);
    settings.SetOverlappedExposureTime(0.75f);

    VexaCameraExposureDetails snapshot;
    snapshot.SetFrom(&settings);
    // Read returns plain text, so this list stays fixed as the reference while the settings change
    // below.
    const std::vector<std::string> taken = Read(settings);
    EXPECT_EQ(Read(snapshot), taken);
    // Building the record from the settings must give the same result as calling SetFrom on an
    // empty one.
    EXPECT_EQ(Read(VexaCameraExposureDetails(&settings)), taken);
    VexaCameraExposureDetails copy(snapshot);
    EXPECT_EQ(Read(copy), taken);

    settings.SetBinning(1, 1);
    settings.ResetSubframe();
    // The settings ask the control for this flag, but the snapshot must hold its value from the
    // time it was taken.
    preview.SetIsPreview(false);
    ASSERT_EQ(settings.SetInDarkMode(false), 0);
    EXPECT_EQ(Read(snapshot), taken);

    // The record takes these values on its own, with no camera details to check them against.
    snapshot.SetXStart(7);
    snapshot.SetYStart(8);
    snapshot.SetXNum(9);
    snapshot.SetYNum(10);
    snapshot.SetXBin(3);
    snapshot.SetYBin(5);
    // The sizes follow the new values: 9 / 3 = 3 and 10 / 5 = 2.
    EXPECT_EQ(snapshot.GetNmrXPixel(), 3);
    EXPECT_EQ(snapshot.GetNmrYPixel(), 2);
    // The copy shares nothing with the snapshot it came from, so the setters above must not show
    // in it.
    EXPECT_EQ(Read(copy), taken);
}
