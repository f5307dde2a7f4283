/*
 * Tests the sets of options that camera models offer, built on a simulated FX3 camera. Building a
 * set already causes traffic, since it reads its options and, for some models, writes defaults, so
 * tests interested in later commands call Forget first. After that, calls go by option id to the
 * listed option, which does the sending and keeps the value read back. The tests cover listing
 * order, start-up traffic, clamping, reading values as a bool, version reload, the external
 * trigger, reads from a second thread and the set that offers nothing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/options/CameraSpecificOptionsE2V.h"
#include "camera/options/CameraSpecificOptionsEmpty.h"
#include "camera/options/CameraSpecificOptionsIDs.h"
#include "camera/options/CameraSpecificOptionsSenderEmpty.h"
#include "camera/options/CameraSpecificOptionsSonyIMX428.h"
#include "camera/options/CameraSpecificOptionsSonyIMX455.h"
#include "camera/options/CameraSpecificOptionsVexaPelda.h"
#include "exposure/threads/IExternalTriggerControl.h"
#include "support/camera/Fx3OptionsFixture.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

// Reads a model's listing, in order, through the base's protected view.
template <class Set>
class Listed : public Set
{
public:
    using Set::Set;

    // The base depends on the template parameter, so GetOptions is found only through this->. The
    // ids keep the listing order, which the expectations compare exactly.
    std::vector<int> Ids() const
    {
        std::vector<int> ids;
        for (int i = 0; i < this->GetOptions().Count(); ++i)
            ids.push_back(this->GetOptions().Get(i)->GetID());
        return ids;
    }
};

// Counts the trigger calls the E2V options make.
class TriggerRecord : public IExternalTriggerControl
{
public:
    // Reports success, so the option never sees a trigger failure in these tests.
    bool ArmExternalTrigger() override
    {
        ++armed;
        return true;
    }
    bool DisarmExternalTrigger() override
    {
        ++disarmed;
        return true;
    }
    int armed = 0;
    int disarmed = 0;
};

// Both ends are included: Range(100, 103) gives four ids. A first above last gives an empty list.
std::vector<int> Range(int first, int last)
{
    std::vector<int> ids;
    for (int id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

// Keeps the order of the parts and of the ids inside them, and does not remove duplicates, so an
// id listed twice would still fail the comparison.
std::vector<int> Join(std::initializer_list<std::vector<int>> parts)
{
    std::vector<int> all;
    for (const std::vector<int>& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

}   // namespace

class OptionSets : public Fx3OptionsFixture
{};

TEST_F(OptionSets, EachModelListsItsOptionsInItsOwnOrder)
{
    struct Row
    {
        const char* name;
        // Stored under 0x607 before the set is built, because the set decides about option 17
        // during construction.
        uint16_t heaterFlag;
        // Builds a temporary set and returns its ids by value, so nothing refers to the set once
        // the call is over.
        std::function<std::vector<int>(IFX3Device*)> listing;
        std::vector<int> expected;
    };
    // Outlives the rows because the E2V lambda captures it by reference.
    TriggerRecord trigger;
    const std::vector<int> debugLines = Range(100, 103);
    // For the IMX428, a flag of exactly 1 adds 17 at the end; 0 and 2 both leave it out. The
    // restricted form lacks 5, 6, 13, 2, 3, 4 and 1 but keeps the rest in the same order. The
    // second Pelda model appends 14 and 15 after the debug lines. The E2V ids are deliberately not
    // sorted: 92 to 95 come before 84 to 91, and those before 80 to 83.
    const Row rows[] = {
        {"IMX428 with a window heater", 1,
         [](IFX3Device* d) { return Listed<CameraSpecificOptionsSonyIMX428>(d, 24, false).Ids(); },
         Join({{200, 201, 5, 6, 13, 2, 3, 4, 1, 14, 15, 50}, debugLines, {61, 62, 63, 17}})},
        {"IMX428 restricted, without a heater", 0,
         [](IFX3Device* d) { return Listed<CameraSpecificOptionsSonyIMX428>(d, 24, true).Ids(); },
         Join({{200, 201, 14, 15, 50}, debugLines, {61, 62, 63}})},
        {"IMX428 whose heater flag reads 2 has none", 2,
         [](IFX3Device* d) { return Listed<CameraSpecificOptionsSonyIMX428>(d, 24, false).Ids(); },
         Join({{200, 201, 5, 6, 13, 2, 3, 4, 1, 14, 15, 50}, debugLines, {61, 62, 63}})},
        {"IMX455", 0,
         [](IFX3Device* d) {
             return Listed<CameraSpecificOptionsSonyIMX455>(d, 4030, false).Ids();
         },
         Join({{200, 201, 5, 6, 2, 3, 4, 1, 14}, debugLines})},
        {"Pelda", 1,
         [](IFX3Device* d) { return Listed<CameraSpecificOptionsVexaPelda>(d, false).Ids(); },
         Join({{200, 201, 2, 3, 4, 5, 6, 1, 12, 13, 16}, debugLines})},
        {"Pelda, second model", 1,
         [](IFX3Device* d) { return Listed<CameraSpecificOptionsVexaPelda>(d, true).Ids(); },
         Join({{200, 201, 2, 3, 4, 5, 6, 1, 12, 13, 16}, debugLines, {14, 15}})},
        {"E2V", 1,
         [&trigger](IFX3Device* d) { return Listed<CameraSpecificOptionsE2V>(d, &trigger).Ids(); },
         Join({{200, 201, 2, 3, 4, 5, 6, 1, 50},
               debugLines,
               {92, 93, 94, 95},
               Range(84, 91),
               {80, 81, 82, 83, 18}})},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Camera().SetWord(0x607, row.heaterFlag);
        const std::vector<int> ids = row.listing(fx3.get());
        EXPECT_EQ(ids, row.expected);
        // Ids 7 to 11 belong to none of the listings, which the exact comparison above already
        // implies; this states it as a rule of its own.
        for (int never = 7; never <= 11; ++never)
            EXPECT_EQ(std::count(ids.begin(), ids.end(), never), 0);
    }
}

TEST_F(OptionSets, TheSonyIMXSetsReadEveryOptionThenSetTheDebugLinesAndNormaliseTheSpeed)
{
    // The version block is requested twice, once for each version option. The presets follow with
    // six bytes each, then the single words, with the speed at 0x512 read last.
    std::vector<std::string> reads = {"C2", "C2"};
    for (const char* preset : {"0502", "0503", "0504"})
        reads.push_back(std::string("read ") + preset + " x6");
    for (const char* code : {"0505", "0506", "0501", "0510", "0511", "0513", "0522", "0606", "0608",
                             "0901", "0902", "0903", "0512"})
        reads.push_back(std::string("read ") + code + " x2");
    // Appends what comes after the reads: the four debug lines set to 4, 5, 6 and 7, the heater
    // flag, then the speed written as 0 and written again as its normalised value. Just that last
    // send differs between the two models.
    auto expected = [&](const char* speedBack) {
        std::vector<std::string> all = reads;
        for (const char* line :
             {"send 01 08 04 00", "send 02 08 05 00", "send 03 08 06 00", "send 04 08 07 00",
              "read 0607 x2", "send 12 05 00 00", "read 0512 x2", speedBack, "read 0512 x2"})
            all.push_back(line);
        return all;
    };

    // The high byte tests the normalising: 0x0103 must go back as its low byte 3 on the IMX428 and
    // as 1 on the IMX455.
    Camera().SetWord(0x512, 0x0103);
    {
        // The inner scope ends the set before the transcript is read, so the comparison covers its
        // construction and its destruction.
        CameraSpecificOptionsSonyIMX428 imx428(fx3.get(), 24, false);
    }
    EXPECT_EQ(Transcript(), expected("send 12 05 03 00"));
    EXPECT_EQ(log.Count("SonyIMX Version FX3: 0.0.0"), 1u);
    EXPECT_EQ(log.Count("SonyIMX Version FPGA: 0.0.0"), 1u);

    Forget();
    // Has to be stored again, as the first set has written 3 over it.
    Camera().SetWord(0x512, 0x0103);
    {
        CameraSpecificOptionsSonyIMX455 imx455(fx3.get(), 4030, false);
    }
    EXPECT_EQ(Transcript(), expected("send 12 05 01 00")) << "the IMX455 speed goes as 1";

    Forget();
    // With a speed of 0 neither the write of 0 nor the write back happens, so the first read of
    // 0x512 is the one read left.
    Camera().SetWord(0x512, 0);
    {
        CameraSpecificOptionsSonyIMX428 still(fx3.get(), 24, false);
    }
    const std::vector<std::string> transcript = Transcript();
    EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "read 0512 x2"), 1)
        << "a speed of 0 is left alone";
}

TEST_F(OptionSets, TheE2VSetWritesItsOffsetsAndThePeldaSetWritesNothing)
{
    TriggerRecord trigger;
    {
        CameraSpecificOptionsE2V e2v(fx3.get(), &trigger);
    }
    std::vector<std::string> transcript = Transcript();
    // Guards the end() - 4 below, which would be invalid on a shorter transcript.
    ASSERT_GE(transcript.size(), 4u);
    // The words are low byte first: C8 00 is 200 for 0x0A13 and AF 87 is 0x87AF, 34735, for
    // 0x0A12. Each write is followed by its read-back, and both come after the set's other
    // traffic.
    EXPECT_EQ(std::vector<std::string>(transcript.end() - 4, transcript.end()),
              (std::vector<std::string>{"send 13 0A C8 00", "read 0A13 x2", "send 12 0A AF 87",
                                        "read 0A12 x2"}));
    // Finding "send" at position 0 is a prefix test. Together with the check above, it shows that
    // the two offsets are the whole of what is written.
    EXPECT_EQ(std::count_if(transcript.begin(), transcript.end(),
                            [](const std::string& line) { return line.rfind("send", 0) == 0; }),
              2);

    Forget();
    {
        CameraSpecificOptionsVexaPelda pelda(fx3.get(), true);
    }
    for (const std::string& line : Transcript())
        EXPECT_TRUE(line.rfind("read", 0) == 0 || line == "C2") << line;
}

TEST_F(OptionSets, ASetAnswersOnlyForWhatItListsAndThroughTheListedOption)
{
    // The camera does hold a gain, so the refusals below come from the listing and not from a
    // missing value.
    Camera().SetWord(0x505, 3);
    CameraSpecificOptionsSonyIMX428 options(fx3.get(), 24, true);   // restricted: no gain
    uint8_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    int outLength = -1;
    const uint8_t block[2] = {7, 0};
    Forget();

    EXPECT_FALSE(options.HasCameraSpecificOption(CameraSpecificOptionsIDs::GOCustomGain));
    EXPECT_EQ(options.GetData(CameraSpecificOptionsIDs::GOCustomGain, out, 8, outLength), 1);
    EXPECT_EQ(outLength, 0);
    EXPECT_EQ(options.SetData(CameraSpecificOptionsIDs::GOCustomGain, block, 2), 1);
    EXPECT_EQ(options.GetData(0x1234, out, 8, outLength), 1);
    // Looking up an id that is not listed must fail before the camera is involved, for reads and
    // for writes.
    EXPECT_EQ(Requests(), 0u);

    // Answered from the held value: the transcript below contains the traffic of the write and
    // none for this read.
    ASSERT_EQ(options.GetData(CameraSpecificOptionsIDs::ExposureSpeed, out, 8, outLength), 0);
    EXPECT_EQ(outLength, 2);
    EXPECT_EQ(options.SetData(CameraSpecificOptionsIDs::SonyIMXA3V3StartExposureDelay, block, 2),
              0);
    EXPECT_EQ(Transcript(), (std::vector<std::string>{"send 02 09 07 00", "read 0902 x2"}));
}

TEST_F(OptionSets, TheCustomGainIsClampedToTheModelsMaximumGain)
{
    CameraSpecificOptionsSonyIMX428 imx428(fx3.get(), 24, false);
    CameraSpecificOptionsSonyIMX455 imx455(fx3.get(), 4030, false);
    const uint8_t thirty[2] = {30, 0};
    const uint16_t big = 5000;
    // The value is a compile-time constant, so its two bytes can stand in braces without a
    // narrowing error: 5000 is 0x1388, stored as 88 13.
    const uint8_t large[2] = {big & 0xFF, big >> 8};
    Forget();

    // Both sets use code 0x505 but clamp to the limit given at construction: 30 becomes 24, sent
    // as 18 00, and 5000 becomes 4030, which is 0x0FBE and sent as BE 0F.
    ASSERT_EQ(imx428.SetData(CameraSpecificOptionsIDs::GOCustomGain, thirty, 2), 0);
    ASSERT_EQ(imx455.SetData(CameraSpecificOptionsIDs::GOCustomGain, large, 2), 0);

    EXPECT_EQ(Transcript(),
              (std::vector<std::string>{"send 05 05 18 00", "read 0505 x2", "send 05 05 BE 0F",
                                        "read 0505 x2"}));
    EXPECT_EQ(imx455.CustomGainValue(), 4030);
}

TEST_F(OptionSets, GetOptionValueReadsTheFirstValueOfEachKind)
{
    struct Row
    {
        const char* name;
        std::function<void(VexaSim::SimFx3Camera&)> seed;
        uint16_t id;
        // Whether the set lists the id. When it does not, value must still be set to false.
        bool found;
        bool value;
    };
    // The bool comes from the first value in an option's block, which is not always the current
    // one. Option 5 holds 9 but its block starts with the minimum 0, so it reads false, while
    // option 62 starts with the minimum 1 and reads true. For words the low byte decides, so
    // 0x0100 reads false.
    const Row rows[] = {
        {"a true bool", [](auto& c) { c.SetWord(0x511, 1); }, 13, true, true},
        {"a false bool", [](auto& c) { c.SetWord(0x511, 0); }, 13, true, false},
        {"a 16-bit value takes its low byte", [](auto& c) { c.SetWord(0x513, 0x0100); }, 15, true,
         false},
        {"a 16-bit value of 1", [](auto& c) { c.SetWord(0x513, 0x0001); }, 15, true, true},
        {"a range gives its minimum 0", [](auto& c) { c.SetWord(0x505, 9); }, 5, true, false},
        {"a range gives its minimum 1", nullptr, 62, true, true},
        {"a preset gives has-value",
         [](auto& c) {
             c.SetValue(0x502, Words({1, 5, 6}));
         },
         2, true, true},
        {"a preset without one",
         [](auto& c) {
             c.SetValue(0x502, Words({0, 5, 6}));
         },
         2, true, false},
        {"a version gives its major number",
         [](auto& c) {
             c.SetBlock(0xC2, Words({1, 0, 0, 0, 0, 0}));
         },
         200, true, true},
        {"a debug line gives the value it was set to", nullptr, 100, true, true},
        {"an id the set does not list", nullptr, 7, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears the versions that an earlier row may have left; the seed below then sets what its
        // own row needs.
        Camera().SetBlock(0xC2, WireBytes(12, 0));
        if (row.seed)
            row.seed(Camera());
        CameraSpecificOptionsSonyIMX428 options(fx3.get(), 24, false);
        // Starts as the opposite of the expected value, so a call that leaves it untouched fails
        // the check.
        bool value = !row.value;
        EXPECT_EQ(options.GetOptionValue(row.id, value), row.found);
        EXPECT_EQ(value, row.value);
    }

    CameraSpecificOptionsSonyIMX428 options(fx3.get(), 24, false);
    // Low byte first, so this is 0x0100: a value that is not zero but whose low byte is.
    const uint8_t high[2] = {0x00, 0x01};
    ASSERT_EQ(options.SetData(101, high, 2), 0);
    bool value = true;
    EXPECT_TRUE(options.GetOptionValue(101, value));
    EXPECT_FALSE(value) << "a debug line set to 0x100 reads as its low byte";
}

TEST_F(OptionSets, TheDebugLinesShowWhatTheyWereSetToAndTheirLevel)
{
    Camera().SetWord(0x811, 1);
    CameraSpecificOptionsSonyIMX428 options(fx3.get(), 24, false);
    uint8_t out[3] = {};
    int outLength = 0;
    const uint8_t four[2] = {4, 0};
    Forget();

    ASSERT_EQ(options.GetData(100, out, 3, outLength), 0);
    EXPECT_EQ(Spaced(WireBytes(out, out + 3)), "04 00 01");
    EXPECT_EQ(options.SetData(100, four, 2), 0);
    EXPECT_EQ(Transcript(), std::vector<std::string>{"read 0811 x2"}) << "4 again sends nothing";
}

TEST_F(OptionSets, TheFPGAVersionCanBeReadAgainAfterTheFPGAStarted)
{
    // The FPGA half is still zero when the set is built, as before its start. The option keeps
    // those zeros until the reload, even though the camera's block changes two lines later.
    SetVersions({1, 2, 3, 0, 0, 0});
    CameraSpecificOptionsVexaPelda options(fx3.get(), false);
    SetVersions({1, 2, 3, 4, 5, 6});
    // Removes the lines logged during construction, so the one line expected below comes from the
    // reload.
    log.Clear();

    EXPECT_TRUE(options.ReloadFPGAVersion());

    uint8_t out[6] = {};
    int outLength = 0;
    ASSERT_EQ(options.GetData(201, out, 6, outLength), 0);
    EXPECT_EQ(Spaced(WireBytes(out, out + 6)), "04 00 05 00 06 00");
    EXPECT_EQ(options.GetData(201, out, 5, outLength), 1);
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"SonyIMX Version FPGA: 4.5.6"});
    Camera().FailRequest(0xC2, LIBUSB_ERROR_PIPE);
    EXPECT_FALSE(options.ReloadFPGAVersion());
}

TEST_F(OptionSets, TheE2VTriggerOptionArmsAndDisarmsOnlyOnAChange)
{
    TriggerRecord trigger;
    CameraSpecificOptionsE2V options(fx3.get(), &trigger);
    const uint8_t on[1] = {1};
    const uint8_t off[1] = {0};
    struct Step
    {
        const char* name;
        const uint8_t* block;
        bool failWrite;
        // Totals since the start of the test and not the calls of one step, so "on again" still
        // expects 1.
        int armed;
        int disarmed;
    };
    // The failed step must leave the option on. If it stored off anyway, the last step would see
    // no change and disarm would stay at 0. That last step writes successfully with no reset in
    // between, so the injected failure has to be used up by one command.
    const Step steps[] = {
        {"off while off does nothing", off, false, 0, 0},
        {"on arms", on, false, 1, 0},
        {"on again does nothing", on, false, 1, 0},
        {"a failed write does nothing", off, true, 1, 0},
        {"off disarms", off, false, 1, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.failWrite)
            Camera().FailCommand(0x303);
        // The result is left unchecked because the failing step is part of the same loop; the
        // counters carry the test.
        options.SetData(CameraSpecificOptionsIDs::UseExternalTrigger, step.block, 1);
        EXPECT_EQ(trigger.armed, step.armed);
        EXPECT_EQ(trigger.disarmed, step.disarmed);
    }
}

TEST_F(OptionSets, ValuesReadOnOtherThreadsAreAlwaysOnesThatWereWritten)
{
    CameraSpecificOptionsSonyIMX428 imx428(fx3.get(), 24, false);
    CameraSpecificOptionsSonyIMX455 imx455(fx3.get(), 4030, false);
    std::atomic<bool> done{false};
    // The reader only counts oddities, and the test thread checks the total after the join.
    std::atomic<int> strange{0};

    std::thread reader([&] {
        while (!done.load()) {
            bool pad = false;
            bool bits = false;
            if (!imx428.GetOptionValue(13, pad) || !imx428.GetOptionValue(15, bits))
                ++strange;
            // The gain alternates between 10 and 20, and 0 is what it holds before the first
            // write. Anything else would be a value nobody wrote.
            const uint16_t gain = imx455.CustomGainValue();
            if (gain != 0 && gain != 10 && gain != 20)
                ++strange;
        }
    });
    // Even rounds write flag 0 and gain 10, odd rounds 1 and 20. The last round is 199, so the
    // gain must end at 20.
    for (int i = 0; i < 200; ++i) {
        const uint8_t flag[2] = {static_cast<uint8_t>(i % 2), 0};
        const uint8_t gain[2] = {static_cast<uint8_t>(i % 2 == 0 ? 10 : 20), 0};
        // The same two bytes serve both options: 13 is a bool and takes one, 15 is a 16-bit value
        // and takes both.
        imx428.SetData(13, flag, 1);
        imx428.SetData(15, flag, 2);
        imx455.SetData(5, gain, 2);
    }
    done.store(true);
    reader.join();

    EXPECT_EQ(strange.load(), 0);
    EXPECT_EQ(imx455.CustomGainValue(), 20);
}

// Needs no fixture, as no camera is involved. The null set answers as other sets do for an id they
// do not list: result 1, length 0 and a bool forced to false, so callers can use it without a
// special case.
TEST(OptionSetsWithoutOptions, TheNullSetOffersNothingAndTheSenderNothingToSend)
{
    CameraSpecificOptionsEmpty& none = CameraSpecificOptionsEmpty::App;
    uint8_t out[4] = {};
    int outLength = -1;
    // Starts as true so that the reset to false can be seen.
    bool value = true;

    EXPECT_FALSE(none.HasCameraSpecificOption(13));
    EXPECT_EQ(none.GetData(13, out, 4, outLength), 1);
    EXPECT_EQ(outLength, 0);
    EXPECT_EQ(none.SetData(13, out, 4), 1);
    EXPECT_FALSE(none.GetOptionValue(13, value));
    EXPECT_FALSE(value);
    EXPECT_FALSE(CameraSpecificOptionsSenderEmpty().SendSettings());
}
