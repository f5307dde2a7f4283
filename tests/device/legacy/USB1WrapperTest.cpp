/*
 * Checks USB1Wrapper against a simulated build of the library it binds to. The fixture opens the
 * same library path from two sides, a simulator object that plugs in cameras, forces results and
 * records calls, and the wrapper under test, so that what one side sets the other one sees.
 * Cases() is the table the broader tests walk through: a row makes one wrapper call, and Force,
 * Forced and Default supply the answer to set or to expect. The handles must be set before Cases()
 * runs, because many rows copy the handle while the table is built. Further tests cover the record
 * layout, the number of lookups, the ping rule and unloading with a fresh load.
 */
#include "device/legacy/USB1Wrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/legacy/USB1DeviceLister.h"
#include "device/legacy/USB1DeviceManager.h"
#include "platform/DynamicLibrary.h"
#include "sim/legacy/SimCorvanLibrary.h"
#include "support/common/RecordingLog.h"
#include "support/usb/FakeDetector.h"

using VexaCore::USB1Wrapper;
using VexaSim::SimCorvanCall;
using VexaSim::SimCorvanLibrary;

namespace {

// The Text overloads turn the different result types into strings, so that rows of the table can
// share one call signature and one comparison.
std::string Text(bool value)
{
    return value ? "true" : "false";
}

std::string Text(int value)
{
    return std::to_string(value);
}

// %g drops trailing zeros: 2.5f becomes "2.5" and 0.0f becomes "0", the very strings that Forced
// and Default return.
std::string Text(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// An object pointer picks this overload and not the bool one, because C++ ranks a conversion from
// pointer to bool lower.
std::string Text(const void* value)
{
    // What %p prints for a null pointer differs between C libraries, so null gets a fixed word
    // that Default can repeat.
    if (value == nullptr)
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%p", value);
    return text;
}

// What an entry answers: the kind decides the default and the forced result of the table.
enum class Kind
{
    Int,
    Bool,
    Float,
    Pointer,
    // Kept apart from Bool because the library answers with a number while the wrapper answers
    // with a bool. Forcing 15 gives "true"; a forced 14 gives false.
    Ping
};

// One entry point: how to call it through the wrapper, what must arrive at the library and
// how its result is rendered.
struct AbiCase
{
    const char* entry;
    Kind kind;
    // Rows capture the handle by value or the fixture by this, so the table must not outlive the
    // test that built it.
    std::function<std::string(USB1Wrapper&)> call;
    // False for the rows that take a camera index; the recorded handle must then be null.
    bool withHandle;   // the camera handle arrives first
    // In the order of the parameters, with true recorded as 1. An empty list demands that the
    // library recorded no integers.
    std::vector<long long> ints;   // then these int and bool arguments
    // 1.25, the one value used, is exact in binary, so float and double compare equal without a
    // tolerance.
    double real = 0.0;   // a float argument
    // Stays null in rows such as CorvanGetBin although they pass out-parameters: the test then
    // expects a null pointer in the record as well.
    const void* pointer = nullptr;   // a pointer argument the library sees
};

// Both builds of the simulated library with one camera at index 3 and a handle of it.
class USB1WrapperTest : public ::testing::Test
{
protected:
    // Being other than zero, an index lost on its way to the library would show in the recorded
    // integers.
    static constexpr int kIndex = 3;

    // Returns void because the ASSERT macros leave the function with a plain return. The camera is
    // plugged in before the wrapper connects to its index.
    void Load(const char* path)
    {
        sim = std::make_unique<SimCorvanLibrary>(path);
        ASSERT_TRUE(sim->Plug(kIndex, "Legacy One", "L-0001"));
        wrapper = std::make_unique<USB1Wrapper>(path);
        wrapper->Init();
        ASSERT_TRUE(wrapper->IsLoaded());
        handle = wrapper->Connect(kIndex);
        ASSERT_NE(handle, nullptr);
        // A second handle for the CorvanDisconnect row alone, so that the rows after it still work
        // on the first one.
        spare = wrapper->Connect(kIndex);
        ASSERT_NE(spare, nullptr);
    }

    // The wrapper goes before the simulator, the same order the members' own destruction would
    // take. A test that created neither is fine, since resetting an empty pointer does nothing.
    void TearDown() override
    {
        wrapper.reset();
        sim.reset();
    }

    // Every entry in slot order. The forced results are 4242, true, 2.5 and &marker.
    std::vector<AbiCase> Cases()
    {
        using W = USB1Wrapper;
        // A copy for the lambdas to capture by value: a row keeps the handle as it was when the
        // table was built, whatever happens to the member later.
        void* h = handle;
        // Only the address counts here: the callback row passes it in and expects to find it in
        // the record.
        void* w = &window;
        // clang-format off
        return {
            {"CorvanDeviceIsCamera", Kind::Bool, [](W& x) { return Text(x.DeviceIsCamera(kIndex)); }, false, {kIndex}},
            {"CorvanDeviceSerial", Kind::Bool, [this](W& x) { return Text(x.DeviceSerial(kIndex, text)); }, false, {kIndex}, 0.0, text},
            {"CorvanDeviceName", Kind::Bool, [this](W& x) { return Text(x.DeviceName(kIndex, text)); }, false, {kIndex}, 0.0, text},
            {"CorvanConnect", Kind::Pointer, [](W& x) { return Text(x.Connect(kIndex)); }, false, {kIndex}},
            {"CorvanDisconnect", Kind::Bool, [this](W& x) { return Text(x.Disconnect(spare)); }, true, {}},
            {"CorvanIsConnected", Kind::Bool, [h](W& x) { return Text(x.IsConnected(h)); }, true, {}},
            {"CorvanCameraSerial", Kind::Int, [h, this](W& x) { return Text(x.CameraSerial(h, &a, &b)); }, true, {}},
            {"CorvanColourProperties", Kind::Int, [h, this](W& x) { return Text(x.ColourProperties(h, &colour, &a, &b, &c, &d)); }, true, {}},
            {"CorvanProperties", Kind::Int, [h, this](W& x) { return Text(x.Properties(h, &properties)); }, true, {}, 0.0, &properties},
            {"CorvanStartExposure", Kind::Int, [h](W& x) { return Text(x.StartExposure(h, 1.25f)); }, true, {}, 1.25},
            {"CorvanStopExposure", Kind::Int, [h](W& x) { return Text(x.StopExposure(h)); }, true, {}},
            {"CorvanAbortExposure", Kind::Int, [h](W& x) { return Text(x.AbortExposure(h)); }, true, {}},
            {"CorvanImageReady", Kind::Bool, [h](W& x) { return Text(x.ImageReady(h)); }, true, {}},
            {"CorvanCameraState", Kind::Int, [h](W& x) { return Text(x.CameraState(h)); }, true, {}},
            {"CorvanExposureTimeRemaining", Kind::Float, [h](W& x) { return Text(x.ExposureTimeRemaining(h)); }, true, {}},
            {"CorvanDownloadPercent", Kind::Int, [h](W& x) { return Text(x.DownloadPercent(h)); }, true, {}},
            {"CorvanGetImageData", Kind::Int, [h, this](W& x) { return Text(x.GetImageData(h, &a, &b, &c, &d, &e, &f)); }, true, {}},
            {"CorvanImageBuffer", Kind::Pointer, [h](W& x) { return Text(x.ImageBuffer(h)); }, true, {}},
            {"CorvanLastExposureDuration", Kind::Float, [h](W& x) { return Text(x.LastExposureDuration(h)); }, true, {}},
            {"CorvanLastStartTime", Kind::Pointer, [h](W& x) { return Text(x.LastStartTime(h)); }, true, {}},
            {"CorvanLastStartTimeMilliseconds", Kind::Int, [h](W& x) { return Text(x.LastStartTimeMilliseconds(h)); }, true, {}},
            {"CorvanBin", Kind::Int, [h](W& x) { return Text(x.Bin(h, 2, 3)); }, true, {2, 3}},
            {"CorvanGetBin", Kind::Int, [h, this](W& x) { return Text(x.GetBin(h, &a, &b)); }, true, {}},
            {"CorvanGetMaxBin", Kind::Int, [h, this](W& x) { return Text(x.GetMaxBin(h, &a, &b)); }, true, {}},
            {"CorvanGetSubframe", Kind::Int, [h, this](W& x) { return Text(x.GetSubframe(h, &a, &b, &c, &d)); }, true, {}},
            {"CorvanSubframe", Kind::Int, [h](W& x) { return Text(x.Subframe(h, 11, 22, 33, 44)); }, true, {11, 22, 33, 44}},
            {"CorvanSubframePos", Kind::Int, [h](W& x) { return Text(x.SubframePos(h, 5, 6)); }, true, {5, 6}},
            {"CorvanSubframeSize", Kind::Int, [h](W& x) { return Text(x.SubframeSize(h, 70, 80)); }, true, {70, 80}},
            {"CorvanSetSubSample", Kind::Int, [h](W& x) { return Text(x.SetSubSample(h, true)); }, true, {1}},
            {"CorvanSetPreview", Kind::Int, [h](W& x) { return Text(x.SetPreview(h, true)); }, true, {1}},
            {"CorvanExposureReadyCallback", Kind::Int, [h, w](W& x) { return Text(x.ExposureReadyCallback(h, w, 0x8001, 7, 9)); }, true, {0x8001, 7, 9}, 0.0, w},
            {"CorvanGuide", Kind::Int, [h](W& x) { return Text(x.Guide(h, 3)); }, true, {3}},
            {"CorvanGuidePort", Kind::Int, [h](W& x) { return Text(x.GuidePort(h, 0x0F)); }, true, {0x0F}},
            {"CorvanPulseGuide", Kind::Int, [h](W& x) { return Text(x.PulseGuide(h, 2, 150)); }, true, {2, 150}},
            {"CorvanStopGuiding", Kind::Int, [h](W& x) { return Text(x.StopGuiding(h)); }, true, {}},
            {"CorvanStopGuidingBeforeDownload", Kind::Int, [h](W& x) { return Text(x.StopGuidingBeforeDownload(h, true)); }, true, {1}},
            {"CorvanGetGpioInformation", Kind::Int, [h, this](W& x) { return Text(x.GetGPIOInformation(h, &a, &b)); }, true, {}},
            {"CorvanSetGpioDirection", Kind::Int, [h](W& x) { return Text(x.SetGpioDirection(h, 0x35)); }, true, {0x35}},
            {"CorvanSetGpioValues", Kind::Int, [h](W& x) { return Text(x.SetGpioValues(h, 0x0A)); }, true, {0x0A}},
            {"CorvanAmplifier", Kind::Int, [h](W& x) { return Text(x.Amplifier(h, true)); }, true, {1}},
            {"CorvanGetAmplifierSwitched", Kind::Bool, [h](W& x) { return Text(x.GetAmplifierSwitched(h)); }, true, {}},
            {"CorvanSetAmplifierSwitched", Kind::Int, [h](W& x) { return Text(x.SetAmplifierSwitched(h, true)); }, true, {1}},
            {"CorvanClearVRegs", Kind::Int, [h](W& x) { return Text(x.ClearVRegs(h)); }, true, {}},
            {"CorvanDiagnosticPing", Kind::Ping, [h](W& x) { return Text(x.Ping(h)); }, true, {15}},
        };
        // clang-format on
    }

    // Makes the library answer the table's forced result for the entry.
    void Force(const AbiCase& c)
    {
        // The value set here and the string in Forced belong together; changing one means changing
        // the other.
        switch (c.kind) {
            case Kind::Int:
                ASSERT_TRUE(sim->SetResult(c.entry, 4242));
                break;
            case Kind::Bool:
                ASSERT_TRUE(sim->SetResult(c.entry, 1));
                break;
            case Kind::Float:
                ASSERT_TRUE(sim->SetFloatResult(c.entry, 2.5f));
                break;
            case Kind::Pointer:
                // The address of a fixture member is distinct and stays valid for the whole test;
                // nothing needs to be stored behind it.
                ASSERT_TRUE(sim->SetPointerResult(c.entry, &marker));
                break;
            case Kind::Ping:
                // The wrapper's ping sends 15 by itself, as the row's integers show, and answers
                // true when 15 comes back, so 4242 would not do here.
                ASSERT_TRUE(sim->SetResult(c.entry, 15));
                break;
        }
    }

    std::string Forced(Kind kind) const
    {
        switch (kind) {
            case Kind::Int:
                return "4242";
            case Kind::Bool:
                return "true";
            case Kind::Float:
                return "2.5";
            case Kind::Pointer:
                return Text(static_cast<const void*>(&marker));
            case Kind::Ping:
                return "true";
        }
        // Reached only by a value outside the enum; it gives the function a return on this path
        // too.
        return "";
    }

    // What the wrapper answers when an entry cannot be called, be it that the library is not
    // loaded or that it lacks the entry.
    static std::string Default(Kind kind)
    {
        switch (kind) {
            case Kind::Int:
                return "0";
            case Kind::Float:
                // Text prints 0.0f as "0", not "0.0", so the float default reads like the integer
                // one.
                return "0";
            case Kind::Pointer:
                return "null";
            case Kind::Bool:
            case Kind::Ping:
                return "false";
        }
        return "";
    }

    // Declared before the wrapper and therefore destroyed after it.
    std::unique_ptr<SimCorvanLibrary> sim;
    std::unique_ptr<USB1Wrapper> wrapper;
    void* handle = nullptr;
    void* spare = nullptr;
    // Handed to the serial and name rows, which also expect this address in the record.
    char text[CORVAN_TEXT_BUFFER_SIZE] = {};
    CORVANPROPERTIES properties{};
    CORVANCOLOURTYPE colour = CORVAN_COLOUR_MONO;
    // Targets for out-parameters in the table. Their contents are not checked there; the record
    // test checks values with variables of its own.
    int a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    int window = 0;
    int marker = 0;
};

TEST_F(USB1WrapperTest, EveryEntryPassesItsArgumentsAndResultUnchanged)
{
    Load(SimCorvanLibrary::FullPath());
    const std::vector<AbiCase> cases = Cases();
    // An entry added to the wrapper without a row here fails at this count, before any row runs.
    ASSERT_EQ(cases.size(), static_cast<size_t>(USB1Wrapper::NmrEntries));
    for (size_t slot = 0; slot < cases.size(); ++slot) {
        const AbiCase& c = cases[slot];
        SCOPED_TRACE(c.entry);
        // The row number doubles as the wrapper's slot number, so rows must stand in the wrapper's
        // own order.
        EXPECT_STREQ(USB1Wrapper::EntryName(static_cast<int>(slot)), c.entry);
        // Drops the calls made by Load and by the previous row, so that the count of one below
        // belongs to this row.
        sim->ClearCalls();
        Force(c);
        EXPECT_EQ(c.call(*wrapper), Forced(c.kind));

        const std::vector<SimCorvanCall> calls = sim->Calls();
        // Has to be an ASSERT, since the lines below read calls[0]. Exactly one call also rules
        // out a wrapper that calls twice.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_STREQ(calls[0].entry, c.entry);
        void* expectedHandle = nullptr;
        if (c.withHandle)
            expectedHandle = std::string(c.entry) == "CorvanDisconnect" ? spare : handle;
        EXPECT_EQ(calls[0].handle, expectedHandle);
        // Compares just the nmrInts values that were recorded, in order and in number: Subframe
        // must yield 11, 22, 33, 44 and nothing more.
        EXPECT_EQ(std::vector<long long>(calls[0].ints, calls[0].ints + calls[0].nmrInts), c.ints);
        EXPECT_EQ(calls[0].real, c.real);
        EXPECT_EQ(calls[0].pointer, c.pointer);
    }
}

// The library writes the record byte by byte at its offsets, so a layout fault in the host
// header would show here.
TEST_F(USB1WrapperTest, TheRecordReadsEveryFieldAtItsOffset)
{
    // Load is not used, because the camera here needs its own specification, filled in before it
    // is plugged in.
    sim = std::make_unique<SimCorvanLibrary>();
    VexaSim::SimCorvanCameraSpec spec = sim->Camera("Legacy Two", "L-0002");
    spec.protocol = 7;
    spec.width = 3352;
    spec.height = 2532;
    spec.pixelWidth = 5.4f;
    spec.pixelHeight = 6.75f;
    spec.reserved = -99;
    // The three flags together make 0x64, the number expected from the record further down.
    spec.flags = CORVAN_PROPERTY_PREVIEW | CORVAN_PROPERTY_GUIDE_PORT | CORVAN_PROPERTY_GPIO;
    const std::string description(40, 'D');   // fills the field: no terminator
    std::memcpy(spec.description, description.data(), 40);
    // Clears all 40 bytes first, so that the four letters are followed by terminators and reading
    // the name back stops after "Vexa".
    std::memset(spec.manufacturer, 0, 40);
    std::memcpy(spec.manufacturer, "Vexa", 4);
    spec.serialFlags = 5;
    spec.serialNumber = 1234;
    spec.colourType = CORVAN_COLOUR_BAYER;
    // Setting the first and the last of the four offsets gives 1, 0, 0, 1 below, which also fixes
    // the order of the out-parameters.
    spec.normalXOffset = 1;
    spec.previewYOffset = 1;
    spec.maxBinX = 3;
    spec.maxBinY = 2;
    ASSERT_TRUE(sim->Plug(0, spec));
    USB1Wrapper binding(SimCorvanLibrary::FullPath());
    binding.Init();
    void* camera = binding.Connect(0);
    ASSERT_NE(camera, nullptr);

    CORVANPROPERTIES record;
    // Fills the record with a pattern first: a field the library did not write would keep 0xCC
    // bytes and fail its comparison instead of passing as zero.
    std::memset(&record, 0xCC, sizeof record);
    ASSERT_EQ(binding.Properties(camera, &record), 0);
    EXPECT_EQ(record.Protocol, 7);
    EXPECT_EQ(record.Width, 3352);
    EXPECT_EQ(record.Height, 2532);
    // 5.4 has no exact binary form, yet equality holds because the same float constant was put in
    // and must come back bit for bit.
    EXPECT_EQ(record.PixelWidth, 5.4f);
    EXPECT_EQ(record.PixelHeight, 6.75f);
    EXPECT_EQ(record.Reserved, -99);
    EXPECT_EQ(record.Flags, 0x64);
    // Built with an explicit length, since the 40 characters fill the field and no terminator ends
    // them.
    EXPECT_EQ(std::string(record.Description, sizeof record.Description), description);
    EXPECT_EQ(std::string(record.Manufacturer, strnlen(record.Manufacturer, 40)), "Vexa");

    // The other out-parameters arrive too.
    int flags = -1, serial = -1;
    EXPECT_EQ(binding.CameraSerial(camera, &flags, &serial), 0);
    EXPECT_EQ(flags, 5);
    EXPECT_EQ(serial, 1234);
    CORVANCOLOURTYPE colourType = CORVAN_COLOUR_MONO;
    // Starting at -1 shows that the zeros expected below were really written.
    int offsets[4] = {-1, -1, -1, -1};
    EXPECT_EQ(binding.ColourProperties(camera, &colourType, &offsets[0], &offsets[1], &offsets[2],
                                       &offsets[3]),
              0);
    EXPECT_EQ(colourType, CORVAN_COLOUR_BAYER);
    EXPECT_EQ(std::vector<int>(offsets, offsets + 4), (std::vector<int>{1, 0, 0, 1}));
    int maxX = 0, maxY = 0;
    EXPECT_EQ(binding.GetMaxBin(camera, &maxX, &maxY), 0);
    EXPECT_EQ(maxX, 3);
    EXPECT_EQ(maxY, 2);
}

TEST_F(USB1WrapperTest, WithoutTheLibraryEveryEntryAnswersItsDefaultAndNothingIsListed)
{
    // Must exist before Init runs in order to catch its lines.
    VexaTest::RecordingLog log;
    wrapper = std::make_unique<USB1Wrapper>();   // libCorvanCCD.so is nowhere on the search path
    wrapper->Init();
    EXPECT_FALSE(wrapper->IsLoaded());
    EXPECT_TRUE(log.Contains("USB1 Init 0 "));
    EXPECT_TRUE(log.Contains("USB1 Init failed: libCorvanCCD.so"));
    // A made-up address that is not null. With no library loaded there is no entry to receive it,
    // so it just fills the handle argument.
    handle = reinterpret_cast<void*>(0x1234);
    spare = handle;
    for (const AbiCase& c : Cases()) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(c.call(*wrapper), Default(c.kind));
    }
    // With nothing loaded the wrapper does not even search for an entry, so the whole table leaves
    // the count at zero.
    EXPECT_EQ(wrapper->NmrLookups(), 0);

    VexaTest::FakeDetector detector;
    VexaCore::USB1DeviceLister lister(&detector, wrapper.get(), false);
    // The lister still returns a list object, here with no devices in it.
    EXPECT_EQ(lister.ObtainDevices()->Count(), 0);
    lister.FreeDevices();
}

TEST_F(USB1WrapperTest, ThePartialLibraryAnswersDefaultsForItsSixMissingEntries)
{
    Load(SimCorvanLibrary::PartialPath());
    ASSERT_TRUE(sim->IsPartial());
    const std::vector<std::string> missing = {
        "CorvanStartExposure",         "CorvanImageReady",         "CorvanImageBuffer",
        "CorvanExposureTimeRemaining", "CorvanGetGpioInformation", "CorvanDiagnosticPing"};
    for (const AbiCase& c : Cases()) {
        SCOPED_TRACE(c.entry);
        const bool absent = std::find(missing.begin(), missing.end(), c.entry) != missing.end();
        // An absent entry gets no forced result, so its answer has to come from the wrapper's own
        // default.
        if (!absent)
            Force(c);
        EXPECT_EQ(c.call(*wrapper), absent ? Default(c.kind) : Forced(c.kind));
    }
}

TEST_F(USB1WrapperTest, APresentEntryIsLookedUpOnceAMissingOneAtEveryCall)
{
    Load(SimCorvanLibrary::PartialPath());
    const int start = wrapper->NmrLookups();   // Connect, twice: one lookup
    EXPECT_EQ(start, 1);
    for (int i = 0; i < 3; ++i)
        wrapper->CameraState(handle);
    // Three calls to a present entry add one lookup: the address found by the first call is kept.
    EXPECT_EQ(wrapper->NmrLookups(), start + 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(wrapper->ImageReady(handle));
    // A miss is not remembered. From 1 at the start, CameraState adds one and the three ImageReady
    // calls add three, which makes 5.
    EXPECT_EQ(wrapper->NmrLookups(), start + 4);
}

TEST_F(USB1WrapperTest, PingIsTrueOnlyWhenTheLibraryEchoesFifteen)
{
    Load(SimCorvanLibrary::FullPath());
    EXPECT_TRUE(wrapper->Ping(handle));   // the simulated camera echoes
    // The forced result replaces the echo. 14 is not zero, so a wrapper that merely turned the
    // number into a bool would fail here.
    ASSERT_TRUE(sim->SetResult("CorvanDiagnosticPing", 14));
    EXPECT_FALSE(wrapper->Ping(handle));
    ASSERT_TRUE(sim->SetResult("CorvanDiagnosticPing", 0));
    EXPECT_FALSE(wrapper->Ping(handle));
}

// Shutdown unloads for real: with no other reference the loader no longer has the library,
// and the next Init loads it afresh and looks every entry up again.
TEST_F(USB1WrapperTest, ShutdownUnloadsAndInitLoadsAfresh)
{
    const char* path = SimCorvanLibrary::FullPath();
    // A precondition: a reference left over from elsewhere in the process would keep the library
    // loaded through Shutdown and spoil the test.
    ASSERT_FALSE(VexaCore::Platform::DynamicLibrary::IsResident(path));
    VexaTest::RecordingLog log;
    USB1Wrapper binding(path);
    binding.Init();
    binding.Init();   // does nothing
    EXPECT_EQ(log.Count("USB1 Init"), 1u);
    // Kept outside the block below, because it is compared again after the probe that supplied it
    // is gone.
    unsigned long long firstStamp = 0;
    {
        // The probe holds the library open too, so its scope must end before Shutdown; otherwise
        // the library would stay resident.
        SimCorvanLibrary probe(path);
        firstStamp = probe.LoadStamp();
        ASSERT_TRUE(probe.Plug(0, "Legacy One", "L-0001"));
        EXPECT_TRUE(binding.DeviceIsCamera(0));
    }
    EXPECT_EQ(binding.NmrLookups(), 1);

    binding.Shutdown();
    EXPECT_FALSE(binding.IsLoaded());
    EXPECT_FALSE(VexaCore::Platform::DynamicLibrary::IsResident(path));
    // Answers the default without a search, so the count stays at 1.
    EXPECT_FALSE(binding.DeviceIsCamera(0));
    EXPECT_EQ(binding.NmrLookups(), 1);

    binding.Init();
    ASSERT_TRUE(binding.IsLoaded());
    EXPECT_EQ(log.Count("USB1 Init"), 2u);
    // Created after Init, so it joins the copy the wrapper has just loaded and reads that copy's
    // stamp.
    SimCorvanLibrary probe(path);
    EXPECT_NE(probe.LoadStamp(), firstStamp);
    EXPECT_FALSE(binding.DeviceIsCamera(0));   // a fresh library has no cameras yet
    // The address found before Shutdown was dropped with the old copy; the call above searched
    // again and raised the count from 1 to 2.
    EXPECT_EQ(binding.NmrLookups(), 2);
}

} // namespace
