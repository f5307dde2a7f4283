/*
 * Runs four control factories over a table of camera types and checks the exact class that each
 * returns for guiding, GPIO, gain and ADC. A row states the expected classes, and the loop builds
 * every control on the same fake IO, so the lock count read after the loop covers all of them. The
 * test takes ownership of each result, which is why an empty control must be a new object and not
 * the shared one.
 */
#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

#include "camera/controls/blacklevel/ADCControlBrivo.h"
#include "camera/controls/blacklevel/ADCControlFactory.h"
#include "camera/controls/blacklevel/ADCControlStandard.h"
#include "camera/controls/blacklevel/BlackLevelControlBrivo.h"
#include "camera/controls/gain/GainControlEmpty.h"
#include "camera/controls/gain/GainControlFactory.h"
#include "camera/controls/gain/GainControlSonySci.h"
#include "camera/controls/gpio/GPIOControlEmpty.h"
#include "camera/controls/gpio/GPIOControlFactory.h"
#include "camera/controls/gpio/GPIOControlSonySci.h"
#include "camera/controls/gpio/GPIOControlStandard.h"
#include "camera/controls/guiding/GuidingControlBrivo.h"
#include "camera/controls/guiding/GuidingControlEmpty.h"
#include "camera/controls/guiding/GuidingControlFactory.h"
#include "camera/controls/guiding/GuidingControlSonySci.h"
#include "camera/controls/guiding/GuidingControlStandard.h"
#include "camera/controls/preview/PreviewControl.h"
#include "exposure/records/ExposureSettings.h"
#include "support/common/FakeCameraIO.h"

using namespace VexaCore;

namespace {

// Compares the dynamic type exactly, so an object of a class derived from Expected does not pass.
// The null test comes first because typeid on a dereferenced null pointer throws instead of giving
// false.
template <class Expected, class Made>
bool IsA(const Made& made)
{
    return made != nullptr && typeid(*made) == typeid(Expected);
}

}   // namespace

// The factories choose by camera family alone; a null object they make is the caller's own.
TEST(ControlFactories, BuildEachFamilysControlAndOwnedNullObjects)
{
    using T = VexaCameraType;
    enum class Kind
    {
        Standard,
        Brivo,
        SonySci,
    };
    struct Row
    {
        VexaCameraType type;
        Kind guiding;
        Kind gpio;
        bool sonySciGain;
        bool brivoAdc;
    };
    // Only the Brivo row differs in ADC and only the SonySci row in GPIO and gain; the Brivo row
    // still expects the standard GPIO control. The value 4 is cast from a plain number and expects
    // the standard classes too.
    const Row rows[] = {
        {T::CameraTypeWrapper, Kind::Standard, Kind::Standard, false, false},
        {T::CameraTypeVym, Kind::Standard, Kind::Standard, false, false},
        {T::CameraTypeZelk, Kind::Standard, Kind::Standard, false, false},
        {static_cast<T>(4), Kind::Standard, Kind::Standard, false, false},
        {T::CameraTypeBrivo, Kind::Brivo, Kind::Standard, false, true},
        {T::CameraTypeSciCam, Kind::Standard, Kind::Standard, false, false},
        {T::CameraTypeSonySci, Kind::SonySci, Kind::SonySci, true, false},
    };
    VexaTest::FakeCameraIO io;
    PreviewControl preview;
    BlackLevelControlBrivo blackLevel;
    // Takes a pointer to preview, so preview is declared first and destroyed later.
    ExposureSettings settings(nullptr, &preview);
    for (const Row& row : rows) {
        SCOPED_TRACE(static_cast<int>(row.type));

        std::unique_ptr<IGuidingControl> guiding(
            GuidingControlFactory::Create(row.type, true, &io, nullptr, nullptr, nullptr, nullptr));
        // One of the three comparisons expects true in each row, so a null result fails here as
        // well.
        EXPECT_EQ(IsA<GuidingControlStandard>(guiding), row.guiding == Kind::Standard);
        EXPECT_EQ(IsA<GuidingControlBrivo>(guiding), row.guiding == Kind::Brivo);
        EXPECT_EQ(IsA<GuidingControlSonySci>(guiding), row.guiding == Kind::SonySci);
        std::unique_ptr<IGuidingControl> noPort(GuidingControlFactory::Create(
            row.type, false, &io, nullptr, nullptr, nullptr, nullptr));
        EXPECT_TRUE(IsA<GuidingControlEmpty>(noPort));
        // The unique_ptr will delete this object, so it must not be the shared App instance.
        EXPECT_NE(noPort.get(), &GuidingControlEmpty::App);

        std::unique_ptr<IGPIOControl> gpio(
            GPIOControlFactory::Create(row.type, &io, true, nullptr, nullptr));
        EXPECT_EQ(IsA<GPIOControlStandard>(gpio), row.gpio == Kind::Standard);
        EXPECT_EQ(IsA<GPIOControlSonySci>(gpio), row.gpio == Kind::SonySci);
        std::unique_ptr<IGPIOControl> noGpio(
            GPIOControlFactory::Create(row.type, &io, false, nullptr, nullptr));
        EXPECT_TRUE(IsA<GPIOControlEmpty>(noGpio));
        EXPECT_NE(noGpio.get(), &GPIOControlEmpty::App);

        std::unique_ptr<IGainControl> gain(GainControlFactory::Create(row.type, &io, nullptr));
        EXPECT_EQ(IsA<GainControlSonySci>(gain), row.sonySciGain);
        // Gain takes no flag for absent hardware: each type here but SonySci gets the empty
        // control.
        EXPECT_EQ(IsA<GainControlEmpty>(gain), !row.sonySciGain);
        EXPECT_NE(gain.get(), &GainControlEmpty::App);

        std::unique_ptr<IADCControl> adc(ADCControlFactory::Create(
            row.type, &io, nullptr, nullptr, nullptr, nullptr, &preview, &blackLevel, &settings));
        EXPECT_EQ(IsA<ADCControlBrivo>(adc), row.brivoAdc);
        EXPECT_EQ(IsA<ADCControlStandard>(adc), !row.brivoAdc);
    }
    EXPECT_EQ(io.LockCount(), 0) << "building a control sends nothing";
}
