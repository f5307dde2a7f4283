/*
 * Checks a plain settings object by turning it into text: a table of getters reads an object into
 * "name = value" lines, and whole lists of lines are compared. The first two tests use that for
 * defaults, copying and assignment. The remaining ones feed rows of boundary values to the members
 * that calculate, truncate or format. Each row builds a fresh object, so nothing set for one row
 * reaches the next.
 */
#include "camera/VexaCameraDetails.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "support/common/HeapBlock.h"

using VexaCore::CameraColourType;
using VexaCore::ClearVRegMode;
using VexaCore::VexaCameraDetails;
using VexaTest::HeapText;

namespace {

// One reading of every getter, the non-virtual HasWindowHeater included, as text: a table that
// compares whole objects and names the getter that differs.
struct Getter
{
    // Becomes the left side of the line that Read builds, so a failed comparison shows which
    // getter differs.
    const char* name;
    std::function<std::string(const VexaCameraDetails&)> read;
};

// Needed beside the int overload: without it a bool would be promoted to int and print as 1 or 0
// instead of the words in the expected list.
std::string Text(bool value)
{
    return value ? "true" : "false";
}

std::string Text(int value)
{
    return std::to_string(value);
}

// std::to_string writes a float with six decimals, so a default of 2.4 reads "2.400000". Two
// values that differ only beyond the sixth decimal would compare as equal.
std::string Text(float value)
{
    return std::to_string(value);
}

// Built on the first call and kept for the whole run. The order of the rows is part of the
// contract: the list of defaults below is compared position by position, so a row added or moved
// here has to be added or moved there too.
const std::vector<Getter>& Getters()
{
    using D = const VexaCameraDetails&;
    static const std::vector<Getter> getters = {
        {"GetProtocol", [](D d) { return Text(d.GetProtocol()); }},
        {"GetDescription", [](D d) { return std::string(d.GetDescription()); }},
        {"GetManufacturer", [](D d) { return std::string(d.GetManufacturer()); }},
        {"GetSerialNumber", [](D d) { return std::string(d.GetSerialNumber()); }},
        {"GetWidth", [](D d) { return Text(d.GetWidth()); }},
        {"GetHeight", [](D d) { return Text(d.GetHeight()); }},
        {"GetXPixelSize", [](D d) { return Text(d.GetXPixelSize()); }},
        {"GetYPixelSize", [](D d) { return Text(d.GetYPixelSize()); }},
        {"GetColourType", [](D d) { return Text(static_cast<int>(d.GetColourType())); }},
        {"GetXNormalOffset", [](D d) { return Text(d.GetXNormalOffset()); }},
        {"GetYNormalOffset", [](D d) { return Text(d.GetYNormalOffset()); }},
        {"GetXPreviewOffset", [](D d) { return Text(d.GetXPreviewOffset()); }},
        {"GetYPreviewOffset", [](D d) { return Text(d.GetYPreviewOffset()); }},
        {"HasShutter", [](D d) { return Text(d.HasShutter()); }},
        {"Has8BitMode", [](D d) { return Text(d.Has8BitMode()); }},
        {"CanDoContinuousExposures", [](D d) { return Text(d.CanDoContinuousExposures()); }},
        {"CanSwitchAmplifier", [](D d) { return Text(d.CanSwitchAmplifier()); }},
        {"CanOverlap", [](D d) { return Text(d.CanOverlap()); }},
        {"GetIsInterlaced", [](D d) { return Text(d.GetIsInterlaced()); }},
        // The mode shows in how a long exposure is answered.
        {"ClearVRegBeforeDownload(5000)",
         [](D d) { return Text(d.ClearVRegBeforeDownload(5000)); }},
        {"ClearVRegMS", [](D d) { return Text(d.ClearVRegMS()); }},
        // The adjustment shows in the answer for 10000 ms.
        {"AdjustExposureTimeout(10000)", [](D d) { return Text(d.AdjustExposureTimeout(10000)); }},
        {"CameraTimedExposureLimit", [](D d) { return Text(d.CameraTimedExposureLimit()); }},
        {"EnableAmpBeforeLongExposure", [](D d) { return Text(d.EnableAmpBeforeLongExposure()); }},
        {"DisableAmpAfterClearCCD", [](D d) { return Text(d.DisableAmpAfterClearCCD()); }},
        {"DisableAmpAfterExposure", [](D d) { return Text(d.DisableAmpAfterExposure()); }},
        {"HasFIFO", [](D d) { return Text(d.HasFIFO()); }},
        {"HasOverlapMode", [](D d) { return Text(d.HasOverlapMode()); }},
        {"HasExternalTrigger", [](D d) { return Text(d.HasExternalTrigger()); }},
        {"CanSubSample", [](D d) { return Text(d.CanSubSample()); }},
        {"CanPreview", [](D d) { return Text(d.CanPreview()); }},
        {"HasGuidePort", [](D d) { return Text(d.HasGuidePort()); }},
        {"HasGPIO", [](D d) { return Text(d.HasGPIO()); }},
        {"HasFilterWheel", [](D d) { return Text(d.HasFilterWheel()); }},
        {"HasWindowHeater", [](D d) { return Text(d.HasWindowHeater()); }},
        {"CanAbortExposureBeforeDownload",
         [](D d) { return Text(d.CanAbortExposureBeforeDownload()); }},
    };
    return getters;
}

// Results always follow the order of Getters(), so the same index means the same getter in any two
// results. The copy test relies on that when it compares element by element.
std::vector<std::string> Read(const VexaCameraDetails& details)
{
    std::vector<std::string> values;
    for (const Getter& getter : Getters())
        values.push_back(std::string(getter.name) + " = " + getter.read(details));
    return values;
}

// Every field at a value of its own, none at its default.
void SetEveryField(VexaCameraDetails& d)
{
    // A new field needs a setter call here and a row in Getters(). With the row but no call, the
    // copy test reports the field as not set away from its default; with neither, it goes
    // unnoticed.
    d.SetProtocol(7);
    d.SetDescription("Zelk Camera 37");
    d.SetManufacturer("Vexa");
    d.SetSerialNumber("SN-0042");
    // Width and height differ, as do the two pixel sizes and the four offsets below, so a setter
    // or copy that swaps two of them shows up.
    d.SetWidthAndHeight(3326, 2504);
    d.SetXPixelSize(5.4f);
    d.SetYPixelSize(6.5f);
    d.SetColourType(CameraColourType::Colour);
    d.SetXNormalOffset(1);
    d.SetYNormalOffset(2);
    d.SetXPreviewOffset(3);
    d.SetYPreviewOffset(4);
    d.SetHasShutter(true);
    d.SetHas8BitMode(true);
    d.SetCanDoContinuousExposures(true);
    d.SetCanSwitchAmplifier(true);
    d.SetCanOverlap(true);
    d.SetIsInterlaced(true);
    // The mode has no getter in the table, so it is seen through its effect: Always answers true
    // for 5000 ms, where a new object answers false.
    d.SetClearVRegBeforeDownload(ClearVRegMode::Always);
    d.SetClearVRegMS(200);
    // Also seen through its effect: 10000 - 300 gives 9700 in the table, against 10000 for a new
    // object.
    d.SetExposureTimeoutAdjustment(300);
    d.SetCameraTimedExposureLimit(1.5f);
    d.SetEnableAmpBeforeLongExposure(true);
    d.SetDisableAmpAfterClearCCD(true);
    d.SetDisableAmpAfterExposure(true);
    d.SetHasFIFO(true);
    d.SetHasOverlapMode(true);
    d.SetHasExternalTrigger(true);
    d.SetCanSubSample(true);
    d.SetCanPreview(true);
    d.SetHasGuidePort(true);
    d.SetHasGPIO(true);
    d.SetHasFilterWheel(true);
    d.SetHasWindowHeater(true);
    // Set to false because this flag starts as true, unlike the other bool settings, which start
    // as false.
    d.SetCanAbortExposureBeforeDownload(false);
}

}   // namespace

TEST(VexaCameraDetails, ANewObjectHoldsTheDefaults)
{
    // Same order as Getters(). Three entries are not zero, false or empty: the colour type is 1,
    // which is Monochrome and not Undetermined, the timed exposure limit is 2.4, and aborting
    // before the download is allowed.
    const std::vector<std::string> expected = {
        "GetProtocol = 0",
        "GetDescription = ",
        "GetManufacturer = ",
        "GetSerialNumber = ",
        "GetWidth = 0",
        "GetHeight = 0",
        "GetXPixelSize = 0.000000",
        "GetYPixelSize = 0.000000",
        "GetColourType = 1",
        "GetXNormalOffset = 0",
        "GetYNormalOffset = 0",
        "GetXPreviewOffset = 0",
        "GetYPreviewOffset = 0",
        "HasShutter = false",
        "Has8BitMode = false",
        "CanDoContinuousExposures = false",
        "CanSwitchAmplifier = false",
        "CanOverlap = false",
        "GetIsInterlaced = false",
        "ClearVRegBeforeDownload(5000) = false",
        "ClearVRegMS = 0",
        "AdjustExposureTimeout(10000) = 10000",
        "CameraTimedExposureLimit = 2.400000",
        "EnableAmpBeforeLongExposure = false",
        "DisableAmpAfterClearCCD = false",
        "DisableAmpAfterExposure = false",
        "HasFIFO = false",
        "HasOverlapMode = false",
        "HasExternalTrigger = false",
        "CanSubSample = false",
        "CanPreview = false",
        "HasGuidePort = false",
        "HasGPIO = false",
        "HasFilterWheel = false",
        "HasWindowHeater = false",
        "CanAbortExposureBeforeDownload = true",
    };
    EXPECT_EQ(Read(VexaCameraDetails()), expected);
}

TEST(VexaCameraDetails, CopiesAndAssignmentsCarryEveryFieldAndStayIndependent)
{
    VexaCameraDetails original;
    SetEveryField(original);
    const std::vector<std::string> set = Read(original);
    const std::vector<std::string> defaults = Read(VexaCameraDetails());
    // Guards the checks that follow: a field still at its default would look copied even if the
    // copy had skipped it.
    for (size_t i = 0; i < set.size(); ++i)
        EXPECT_NE(set[i], defaults[i]) << "not set away from its default: " << set[i];

    // The copy constructor and the assignment operator are separate paths, so both are tried. The
    // assignment goes to an object that already holds defaults, which it has to overwrite.
    VexaCameraDetails copy(original);
    VexaCameraDetails assigned;
    assigned = original;
    EXPECT_EQ(Read(copy), set);
    EXPECT_EQ(Read(assigned), set);

    // Changes a text, two numbers and a flag on the two duplicates, then reads the original again.
    // If the objects shared a text buffer, "changed" would appear in the original.
    copy.SetDescription("changed");
    copy.SetWidthAndHeight(1, 1);
    assigned.SetHasWindowHeater(false);
    EXPECT_EQ(Read(original), set);
    EXPECT_STREQ(copy.GetDescription(), "changed");
    EXPECT_FALSE(assigned.HasWindowHeater());
}

// Mode 0 refuses even 99999 ms and mode 1 accepts even 0 ms, so neither looks at the time. The
// long-exposure mode needs strictly more than 2400 ms: 2400 answers false and 2401 answers true.
TEST(VexaCameraDetails, ClearVRegBeforeDownloadFollowsTheMode)
{
    struct Row
    {
        // Kept as an int so that a row can hold 7, which names no enumerator, and cast only when
        // it is passed on.
        int mode;
        int ms;
        bool clears;
    };
    // Any mode but 0 and 1 acts as the long-exposure mode.
    for (const Row& row : {Row{0, 99999, false}, Row{1, 0, true}, Row{2, 2400, false},
                           Row{2, 2401, true}, Row{7, 2400, false}, Row{7, 2401, true}}) {
        SCOPED_TRACE("mode " + std::to_string(row.mode) + ", " + std::to_string(row.ms) + " ms");
        VexaCameraDetails details;
        details.SetClearVRegBeforeDownload(static_cast<ClearVRegMode>(row.mode));
        EXPECT_EQ(details.ClearVRegBeforeDownload(row.ms), row.clears);
    }
}

// The result is the exposure minus the adjustment, and a negative difference is replaced by 1. So
// 1500 - 500 gives 1000, while 400 - 500 is -100 and gives 1. With no adjustment, an exposure of
// -5 ms gives 1 as well.
TEST(VexaCameraDetails, AdjustExposureTimeoutSubtractsTheAdjustmentButNeverGoesBelowOne)
{
    struct Row
    {
        int adjustment;
        int ms;
        int result;
    };
    // An exposure exactly as long as the adjustment gives 0: only a shorter one gives 1.
    for (const Row& row : {Row{500, 400, 1}, Row{500, 499, 1}, Row{500, 500, 0},
                           Row{500, 1500, 1000}, Row{0, -5, 1}, Row{0, 0, 0}}) {
        SCOPED_TRACE(std::to_string(row.adjustment) + ", " + std::to_string(row.ms));
        VexaCameraDetails details;
        details.SetExposureTimeoutAdjustment(row.adjustment);
        EXPECT_EQ(details.AdjustExposureTimeout(row.ms), row.result);
    }
}

TEST(VexaCameraDetails, TextSettersKeepAtMost99CharactersAndNeverSpill)
{
    struct Row
    {
        size_t length;
        // The smaller of length and 99: 99 characters fit whole, while 100 lose their last one.
        size_t kept;
    };
    for (const Row& row : {Row{0, 0}, Row{99, 99}, Row{100, 99}, Row{500, 99}}) {
        SCOPED_TRACE(std::to_string(row.length) + " characters");
        // Exactly sized source blocks: a read past the terminator fails under ASan.
        const std::string long_(row.length, 'd');
        auto text = HeapText(long_.c_str());
        VexaCameraDetails details;
        // The other two texts get short known values first. If a long description ran past its own
        // storage into one of them, the comparisons after it would show the damage.
        details.SetManufacturer("Vexa");
        details.SetSerialNumber("SN-1");
        details.SetDescription(text.get());
        EXPECT_EQ(std::string(details.GetDescription()), long_.substr(0, row.kept));
        EXPECT_STREQ(details.GetManufacturer(), "Vexa");
        EXPECT_STREQ(details.GetSerialNumber(), "SN-1");

        // Now all three are filled to the limit, and the description is read once more to show
        // that the later writes left it alone.
        details.SetManufacturer(text.get());
        details.SetSerialNumber(text.get());
        EXPECT_EQ(std::string(details.GetManufacturer()), long_.substr(0, row.kept));
        EXPECT_EQ(std::string(details.GetSerialNumber()), long_.substr(0, row.kept));
        EXPECT_EQ(std::string(details.GetDescription()), long_.substr(0, row.kept));
    }

    // The texts are filled first, so that reading "" afterwards proves that null clears the old
    // text and is not merely ignored.
    VexaCameraDetails details;
    details.SetDescription("something");
    details.SetManufacturer("something");
    details.SetSerialNumber("something");
    details.SetDescription(nullptr);
    details.SetManufacturer(nullptr);
    // The setter also takes an int, so the cast spells out that the text overload is the one under
    // test.
    details.SetSerialNumber(static_cast<const char*>(nullptr));
    EXPECT_STREQ(details.GetDescription(), "");
    EXPECT_STREQ(details.GetManufacturer(), "");
    EXPECT_STREQ(details.GetSerialNumber(), "");
}

TEST(VexaCameraDetails, ANumericSerialIsWrittenInDecimal)
{
    struct Row
    {
        int number;
        const char* text;
    };
    // INT_MIN is the row for hand-written conversions: its positive counterpart does not fit an
    // int, so negating it before writing the digits would overflow.
    for (const Row& row :
         {Row{-7, "-7"}, Row{INT_MIN, "-2147483648"}, Row{1234, "1234"}, Row{0, "0"}}) {
        VexaCameraDetails details;
        // Longer than any of the numbers, the longest of which has 11 characters. A number written
        // over it without a terminator would leave the tail of the old text visible.
        details.SetSerialNumber("previous serial");
        details.SetSerialNumber(row.number);
        EXPECT_STREQ(details.GetSerialNumber(), row.text);
    }
}
