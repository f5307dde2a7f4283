/*
 * Checks how an exposure length in seconds becomes the code and unit sent with the read request,
 * family by family, and what the control keeps of it. InitExposure sets the length of the coming
 * exposure and SendReadCCD works out the code again from the length it is given, so the two can be
 * tested apart. The sensor double records the requests, the journal the order of device calls, and
 * the fixture's clock drives the time stamps. A last test checks which class the factory makes for
 * a camera type.
 */
#include "exposure/fx2/ExposureControlBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exposure/fx2/ExposureControlBrivo.h"
#include "exposure/fx2/ExposureControlFactory.h"
#include "exposure/fx2/ExposureControlSonySci.h"
#include "exposure/fx2/ExposureControlStandard.h"
#include "exposure/fx2/ExposureControlZelk.h"
#include "support/exposure/Fx2ExposureFixture.h"

using namespace VexaTest;
using VexaCore::VexaCameraType;

namespace {

constexpr VexaCameraType Vym = VexaCameraType::CameraTypeVym;
constexpr VexaCameraType Zelk = VexaCameraType::CameraTypeZelk;
constexpr VexaCameraType Brivo = VexaCameraType::CameraTypeBrivo;
constexpr VexaCameraType SciCam = VexaCameraType::CameraTypeSciCam;
constexpr VexaCameraType SonySci = VexaCameraType::CameraTypeSonySci;

}   // namespace

class ExposureCode : public Fx2ExposureFixture
{
protected:
    // Tests change flags in this copy; a new fixture per test resets it, but the rows of one loop
    // share it.
    ExposureFields fields = ExposureFields::Whole(SensorWidth, SensorHeight);
};

// The lengths 0.105, 0.0525 and 0.0256 s give 20, 53 and 75 when the products are taken in
// single precision; in double, as here, 19, 52 and 74.
TEST_F(ExposureCode, EachFamilyTurnsTheLengthIntoItsCodeInDoublePrecision)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        float seconds;
        // Vym counts milliseconds up to 10 and above that steps of 10 ms plus 9: 2.46 s gives 246
        // + 9 = 255. Brivo counts ticks of 1024 / 3,000,000 s, cut to a whole number but at least
        // 1: 1 s is 2929.7 ticks and gives 2929.
        int code;
        // True when the code is in microseconds, which the Zelk and SonySci rows use below 50 ms:
        // 49.9 ms is sent as 49900, 50 ms as 50.
        bool micro;
        double actual;   // seconds; negative: not checked (a non-positive length sets none)
    };
    // clang-format off
    const Row rows[] = {
        {"Vym 5 ms", Vym, 0.005f, 5, false, 0.005},
        {"Vym 9.9 ms rounds to 10 ms", Vym, 0.0099f, 10, false, 0.01},
        {"Vym 10 ms", Vym, 0.01f, 10, false, 0.01},
        {"Vym 105 ms", Vym, 0.105f, 19, false, 0.10},
        {"Vym 2.5 s is limited to 2.46 s", Vym, 2.5f, 255, false, 2.46},
        {"Vym overlap marker", Vym, -1.0f, 1, false, -1},
        {"Zelk 49.9 ms in microseconds", Zelk, 0.0499f, 49900, true, 0.0499},
        {"Zelk 50 ms in milliseconds", Zelk, 0.05f, 50, false, 0.05},
        {"Zelk 52.5 ms", Zelk, 0.0525f, 52, false, 0.052},
        {"Zelk 5 s is limited to 3 s", Zelk, 5.0f, 3000, false, 3.0},
        {"Zelk 0.4 us is at least 1 us", Zelk, 4e-7f, 1, true, 0.000001},
        {"Zelk overlap marker", Zelk, -1.0f, 1, true, -1},
        {"SonySci 49.9 ms", SonySci, 0.0499f, 49900, true, 0.0499},
        {"SonySci 5 s", SonySci, 5.0f, 3000, false, 3.0},
        {"SciCam 52.5 ms", SciCam, 0.0525f, 52, false, 0.052},
        {"SciCam overlap marker", SciCam, -1.0f, 1, true, -1},
        {"Brivo 0.1 ms is one tick", Brivo, 0.0001f, 1, false, 1024.0 / 3000000},
        {"Brivo 25.6 ms", Brivo, 0.0256f, 74, false, 74 * 1024.0 / 3000000},
        {"Brivo 1 s", Brivo, 1.0f, 2929, false, 0.99977},
        {"Vym zero", Vym, 0.0f, 0, false, -1},
        {"Zelk zero", Zelk, 0.0f, 0, false, -1},
        {"Brivo zero", Brivo, 0.0f, 0, false, -1},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(row.type);
        ASSERT_TRUE(Control().InitExposure(&fields, row.seconds));
        if (row.actual >= 0) {
            EXPECT_NEAR(Control().GetLastExposureLength(), row.actual, 0.00001);
        }

        const size_t before = sensor.Requests().size();
        Control().SendReadCCD(row.seconds, false, &fields, false);
        // Ends the test when no request came: back() on an empty list is undefined, and on a
        // filled one it would give an earlier row's request.
        ASSERT_EQ(sensor.Requests().size(), before + 1);
        const SensorControlDouble::ReadRequest sent = sensor.Requests().back();
        EXPECT_EQ(sent.exposureTime, static_cast<float>(row.code));
        EXPECT_EQ(sent.micro, row.micro);
        // The marker is the exact value -1; a length of 0 also has no time of its own but is not
        // an overlap.
        EXPECT_EQ(sent.overlapped, row.seconds == -1.0f);
    }
}

namespace {

// The code and the micro flag as the control keeps them.
class StandardProbe : public VexaCore::ExposureControlStandard
{
public:
    using ExposureControlBase::ExposureCode;
    using ExposureControlStandard::ExposureControlStandard;
};

}   // namespace

TEST_F(ExposureCode, ANonPositiveLengthKeepsThePreviousCodeUnlessItIsTheMarkerOfAnOverlap)
{
    // Built directly, without Make, because the check needs the derived class that opens up
    // ExposureCode.
    StandardProbe probe(&details, &sensor, &commands, &fx2, &par, &guiding, false);
    ASSERT_TRUE(probe.InitExposure(&fields, 0.005f));
    ASSERT_EQ(probe.ExposureCode(), 5);

    // -1 is in this list because overlap has not been allowed yet; it is then handled like the
    // other non-positive lengths.
    for (float kept : {0.0f, -0.5f, -1.0f}) {
        SCOPED_TRACE(kept);
        probe.InitExposure(&fields, kept);
        EXPECT_EQ(probe.ExposureCode(), 5) << "a camera that cannot overlap keeps the code";
        EXPECT_NEAR(probe.GetLastExposureLength(), 0.005, 1e-6);
    }

    details.SetCanOverlap(true);
    probe.InitExposure(&fields, -1.0f);
    EXPECT_EQ(probe.ExposureCode(), 0) << "the marker of an overlapped exposure has code 0";
    // The previous code is now the 0 of the marker, so that is what -0.5 keeps, not the 5 from the
    // start.
    probe.InitExposure(&fields, -0.5f);
    EXPECT_EQ(probe.ExposureCode(), 0);
}

TEST_F(ExposureCode, TheReadRequestSendsTheAmplifierStopsGuidingAndSetsTheBusTimeOutFirst)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        float seconds;
        bool stopGuiding;
        bool continuous;
        std::vector<std::string> traffic;
    };
    // The journal shows the time as a thousand times the code: 60 ms is code 60 for Zelk and
    // SciCam, and 6 + 9 = 15 for Vym, hence 15000 in its row.
    const std::string readOut60 = "Sensor.SendReadCCD(60000, 0, 0, 0, 0)";   // 60 ms
    // clang-format off
    const Row rows[] = {
        {"Vym timed, guiding stopped", Vym, 0.06f, true, false,
         {"Guiding.StopGuiding()", "Par.SetTimeout(30000)",
          "Sensor.SendReadCCD(15000, 0, 0, 0, 0)"}},
        {"Vym zero length sends the amplifier command", Vym, 0.0f, false, false,
         {"Command.SendCommandByte(2, 1)", "Par.SetTimeout(30000)",
          "Sensor.SendReadCCD(0, 0, 0, 0, 0)"}},
        {"Zelk zero length sends the amplifier command", Zelk, 0.0f, false, false,
         {"Command.SendCommandByte(2, 1)", "Par.SetTimeout(30000)",
          "Sensor.SendReadCCD(0, 0, 0, 0, 0)"}},
        {"Zelk continuous keeps guiding", Zelk, 0.06f, true, true,
         {"Par.SetTimeout(30000)", readOut60}},
        {"Brivo zero length sends no amplifier command", Brivo, 0.0f, false, false,
         {"Par.SetTimeout(30000)", "Sensor.SendReadCCD(0, 0, 0, 0, 0)"}},
        {"SonySci zero length sends no amplifier command", SonySci, 0.0f, false, false,
         {"Par.SetTimeout(30000)", "Sensor.SendReadCCD(0, 0, 0, 0, 0)"}},
        {"SciCam without stop guiding", SciCam, 0.06f, false, false,
         {"Par.SetTimeout(30000)", readOut60}},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Make(row.type);
        // Set for each row, since the rows share fields and a flag left from the row before would
        // change the traffic.
        fields.stopGuiding = row.stopGuiding;
        fields.continuous = row.continuous;
        journal.Clear();

        // No InitExposure precedes it: the request takes its code from the length passed here.
        Control().SendReadCCD(row.seconds, false, &fields, false);

        // Compares order as well as content. A zero length brings the amplifier command for Vym
        // and Zelk, and a continuous exposure keeps guiding although stopGuiding is set.
        EXPECT_EQ(Traffic(), row.traffic);
    }
}

TEST_F(ExposureCode, TheReadRequestPassesTheCallersDetailsBiasAndTrigger)
{
    Make(Vym);
    ExposureFields other = ExposureFields::Whole(640, 480);
    Control().InitExposure(&fields, 0.5f);
    // The request gets other, not the fields given to InitExposure; their widths differ so that
    // 640 tells which one was used.
    Control().SendReadCCD(0.5f, true, &other, true);

    const SensorControlDouble::ReadRequest sent = sensor.Requests().back();
    EXPECT_EQ(sent.xNum, 640);
    EXPECT_TRUE(sent.bias);
    EXPECT_TRUE(sent.awaitingTrigger);
    EXPECT_FALSE(sent.overlapped);
}

TEST_F(ExposureCode, ALengthOfZeroAtTheReadRequestIsTheTimeSinceTheExposureEnded)
{
    Make(Zelk);
    Control().SetStartAndEndToNow(0.25f);
    clock->Advance(1250);

    Control().SendReadCCD(0.0f, false, &fields, false);

    EXPECT_NEAR(Control().GetLastExposureLength(), 1.0, 1e-6)
        << "the end stamp lay 250 ms ahead; 1250 ms later it is 1 s past";
    EXPECT_EQ(Control().GetExposureEndTime()->EllapsedMS(), 1000);
    EXPECT_EQ(Control().GetExposureStartTime()->EllapsedMS(), 1250);
}

TEST_F(ExposureCode, BrivoLengthsFollowTheCodeComputationsAndTheExposureStart)
{
    Make(Brivo);
    fields.continuous = true;
    clock->Advance(700);   // since the control was made
    // In continuous mode the 0.3 s asked for does not count; the length is the 700 ms since the
    // control was made, which serves as the first code computation.
    Control().SendReadCCD(0.3f, false, &fields, false);
    EXPECT_NEAR(Control().GetLastExposureLength(), 0.7, 1e-6)
        << "continuous: the time since the previous code computation";

    fields.continuous = false;
    Control().SetStartAndEndToNow(0.0f);
    clock->Advance(400);
    Control().SendReadCCD(0.0f, false, &fields, false);
    EXPECT_NEAR(Control().GetLastExposureLength(), 0.4, 1e-6)
        << "code 0: the time since the exposure started";

    // A timed length is set by InitExposure, as the first test of this suite shows; the request
    // alone leaves the 0.4 s standing.
    Control().SendReadCCD(0.3f, false, &fields, false);
    EXPECT_NEAR(Control().GetLastExposureLength(), 0.4, 1e-6) << "a timed code changes nothing";
}

TEST_F(ExposureCode, TheFactoryBuildsEachFamilysClass)
{
    using namespace VexaCore;
    struct Row
    {
        VexaCameraType type;
        const char* expected;
    };
    // clang-format off
    const Row rows[] = {
        {Vym, "Standard"},
        {Zelk, "Zelk"},
        {Brivo, "Brivo"},
        {SciCam, "SciCam"},
        {SonySci, "SonySci"},
        {VexaCameraType::CameraTypeWrapper, "Standard"},
        {static_cast<VexaCameraType>(42), "Standard"},
    };
    // clang-format on
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.type));
        std::unique_ptr<IExposureControl> made(
            ExposureControlFactory::Create(row.type, &sensor, &details, &kv, &brivo, &sci, &spi,
                                           &commands, &fx2, &par, &adc, &blackLevel, &guiding));
        ASSERT_NE(made, nullptr);
        std::string kind = "?";
        // SciCam and SonySci share one class and differ in IsSciCam. Standard comes last, so that
        // an object which is also one of the more special classes is named after that.
        if (auto* sony = dynamic_cast<ExposureControlSonySci*>(made.get()))
            kind = sony->IsSciCam() ? "SciCam" : "SonySci";
        else if (dynamic_cast<ExposureControlBrivo*>(made.get()) != nullptr)
            kind = "Brivo";
        else if (dynamic_cast<ExposureControlZelk*>(made.get()) != nullptr)
            kind = "Zelk";
        else if (dynamic_cast<ExposureControlStandard*>(made.get()) != nullptr)
            kind = "Standard";
        EXPECT_EQ(kind, row.expected);
    }
}
