/*
 * Checks that the controls used for absent camera features give fixed answers, leave
 * out-parameters alone unless the table says otherwise, and publish nothing. A table built by Rows
 * holds one call per entry with its result and the five output values, and a single test runs it.
 * Other tests repeat the owner operations, such as Shutdown and Suspend, and subscribe to the
 * shared publishers. Several objects are the shared App instances, so a stored value would carry
 * over from one test to the next.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "camera/controls/blacklevel/ADCControlEmpty.h"
#include "camera/controls/blacklevel/ADCControlStandard.h"
#include "camera/controls/blacklevel/BlackLevelControlEmpty.h"
#include "camera/controls/cooling/TemperatureControlEmpty.h"
#include "camera/controls/filterwheel/FilterWheelEmpty.h"
#include "camera/controls/gain/GainControlEmpty.h"
#include "camera/controls/gpio/GPIOControlEmpty.h"
#include "camera/controls/guiding/GuidingControlEmpty.h"
#include "camera/controls/lens/LensControlEmpty.h"
#include "camera/controls/monitors/PrechargeMonitorEmpty.h"
#include "camera/controls/monitors/VoltageMonitorEmpty.h"
#include "camera/controls/preview/PreviewControlEmpty.h"
#include "camera/controls/shutter/ShutterControlEmpty.h"
#include "support/common/EventRecorder.h"

using namespace VexaCore;
using VexaTest::EventRecorder;

namespace {

// An unlikely value for a real answer, so a write by the call is noticed. Read as a float it is an
// ordinary number and not a NaN, so it survives the trip through AsFloat and AsBits unchanged.
constexpr int kFill = 0x5A5A5A5A;
constexpr int K = kFill;   // an out-parameter left as it was

// One operation of a null object: it is called with five out-parameters pre-filled with kFill
// and answers its result as an int (bools as 0 or 1; operations without a result as 0).
struct Row
{
    std::string op;
    std::function<int(int* out)> call;
    // The code differs between the controls: the refused cooling operations answer 3, most others
    // 5, and the lens 6 except for InitializeLens.
    int result;
    // The expected contents after the call, including the slots that the operation was not given.
    std::array<int, 5> out;
};

// The cooling, voltage and pre-charge instances of the library are its own: tests use instances
// of the same classes, as the factories hand them out.
TemperatureControlEmpty cooling;
VoltageMonitorEmpty voltage;
PrechargeMonitorEmpty precharge;
ADCControlStandard adcStandard;

float AsFloat(int bits)
{
    float value;
    // Copies the bits instead of converting the number, and avoids reading an int through a float
    // pointer, which the language does not allow. Relies on both types having the same size.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int AsBits(float value)
{
    int bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Every operation of the twelve null objects and of ADCControlStandard.
std::vector<Row> Rows()
{
    // These name static objects that outlive this function. That matters because the rows are
    // called after it has returned.
    auto& wheel = FilterWheelEmpty::App;
    auto& guiding = GuidingControlEmpty::App;
    auto& shutter = ShutterControlEmpty::App;
    auto& gpio = GPIOControlEmpty::App;
    auto& lens = LensControlEmpty::App;
    auto& gain = GainControlEmpty::App;
    auto& adc = ADCControlEmpty::App;
    auto& black = BlackLevelControlEmpty::App;
    auto& preview = PreviewControlEmpty::App;
    // The expectation for operations that write nothing, whether or not they have out-parameters.
    const std::array<int, 5> kept = {K, K, K, K, K};
    // The result and the writes are independent. SensorInfo answers 0 and leaves its output alone,
    // CoolingInfo answers 0 and writes five zeros, and FilterWheelInfo answers 5 but still zeroes
    // its four outputs; its fifth slot stays K because it was never passed.
    std::vector<Row> rows = {
        {"cooling SensorInfo", [](int* o) { return cooling.SensorInfo(0, o); }, 0, kept},
        {"cooling CoolingInfo",
         [](int* o) { return cooling.CoolingInfo(o, o + 1, o + 2, o + 3, o + 4); },
         0,
         {0, 0, 0, 0, 0}},
        {"cooling SetCooling", [](int*) { return cooling.SetCooling(-1000); }, 3, kept},
        {"cooling SetCoolingPower", [](int*) { return cooling.SetCoolingPower(50); }, 3, kept},
        {"cooling CoolerWarmUp", [](int*) { return cooling.CoolerWarmUp(); }, 3, kept},
        {"cooling HasWindowHeater", [](int*) { return int{cooling.HasWindowHeater()}; }, 0, kept},
        {"cooling SetWindowHeaterPower", [](int*) { return cooling.SetWindowHeaterPower(5); }, 3,
         kept},
        {"cooling GetWindowHeaterPower", [](int* o) { return cooling.GetWindowHeaterPower(o); }, 3,
         kept},
        {"wheel HasFilterWheel", [&](int*) { return int{wheel.HasFilterWheel()}; }, 0, kept},
        {"wheel FilterWheelInfo",
         [&](int* o) { return wheel.FilterWheelInfo(o, o + 1, o + 2, o + 3); },
         5,
         {0, 0, 0, 0, K}},
        {"wheel FilterWheelMove", [&](int*) { return wheel.FilterWheelMove(2); }, 5, kept},
        {"wheel GetWheelDelayedGoTo after SetWheelDelayedGoTo",
         [&](int*) {
             // Paired with the getter in one row, since a setter without a result can only be
             // checked by what is read afterwards: 3 goes in and 0 comes out.
             wheel.SetWheelDelayedGoTo(3);
             return wheel.GetWheelDelayedGoTo();
         },
         0, kept},
        {"wheel IsMoving", [&](int*) { return int{wheel.IsMoving()}; }, 0, kept},
        {"guiding Guide", [&](int*) { return guiding.Guide(1); }, 5, kept},
        {"guiding GuidePort", [&](int*) { return guiding.GuidePort(0x0F); }, 5, kept},
        {"guiding PulseGuide", [&](int*) { return guiding.PulseGuide(2, 100); }, 5, kept},
        {"guiding StopGuiding", [&](int*) { return guiding.StopGuiding(); }, 5, kept},
        {"guiding HasGuidePort", [&](int*) { return int{guiding.HasGuidePort()}; }, 0, kept},
        {"guiding GetGuideState after SetGuideState",
         [&](int*) {
             // The state stays 0 here, unlike the guide controls of real cameras, which keep what
             // they are given.
             guiding.SetGuideState(2);
             return guiding.GetGuideState();
         },
         0, kept},
        {"shutter CanControlShutter", [&](int*) { return int{shutter.CanControlShutter()}; }, 0,
         kept},
        {"shutter OpenShutter", [&](int*) { return shutter.OpenShutter(); }, 5, kept},
        {"shutter CloseShutter", [&](int*) { return shutter.CloseShutter(); }, 5, kept},
        {"shutter CanSetShutterSpeed", [&](int*) { return int{shutter.CanSetShutterSpeed()}; }, 0,
         kept},
        {"shutter GetShutterSpeed", [&](int*) { return shutter.GetShutterSpeed(); }, -1, kept},
        {"shutter SetShutterSpeed", [&](int*) { return shutter.SetShutterSpeed(10); }, 5, kept},
        {"gpio HasGPIO", [&](int*) { return int{gpio.HasGPIO()}; }, 0, kept},
        {"gpio GetGpioInformation", [&](int* o) { return gpio.GetGpioInformation(o, o + 1); }, 5,
         kept},
        {"gpio SetGpioDirection", [&](int*) { return gpio.SetGpioDirection(0xFF); }, 5, kept},
        {"gpio SetGpioValues", [&](int*) { return gpio.SetGpioValues(0x0F); }, 5, kept},
        {"lens InitializeLens", [&](int*) { return lens.InitializeLens(); }, 5, kept},
        {"lens SetLensAperture", [&](int*) { return lens.SetLensAperture(4); }, 6, kept},
        {"lens GetLensAperture", [&](int* o) { return lens.GetLensAperture(o); }, 6, kept},
        {"lens SetLensFocus", [&](int*) { return lens.SetLensFocus(100); }, 6, kept},
        {"lens GetLensFocus", [&](int* o) { return lens.GetLensFocus(o); }, 6, kept},
        {"lens GetLensLimits", [&](int* o) { return lens.GetLensLimits(o, o + 1, o + 2, o + 3); },
         6, kept},
        {"gain GetGain", [&](int* o) { return gain.GetGain(true, o, o + 1); }, 5, kept},
        {"gain SetGain", [&](int*) { return gain.SetGain(false, 10, 20); }, 5, kept},
        {"black SetAllowAdjustment", [&](int*) { return black.SetAllowAdjustment(true); }, 5, kept},
        {"black GetAllowAdjustment", [&](int*) { return int{black.GetAllowAdjustment()}; }, 0,
         kept},
        {"black GetBlackLevelOptimum after SetBlackLevelOptimum",
         [&](int*) {
             // The optimum reads -1 whatever was set, so a caller can tell it from a level of 0.
             black.SetBlackLevelOptimum(3000);
             return black.GetBlackLevelOptimum();
         },
         -1, kept},
        {"preview GetIsPreview after SetIsPreview",
         [&](int*) {
             // Sets true because false is the expected answer; setting false would prove nothing.
             preview.SetIsPreview(true);
             return int{preview.GetIsPreview()};
         },
         0, kept},
        {"preview GetUseUSBFastMode after SetUseUSBFastMode",
         [&](int*) {
             preview.SetUseUSBFastMode(true);
             return int{preview.GetUseUSBFastMode()};
         },
         0, kept},
        {"voltage HasVoltageMonitor", [](int*) { return int{voltage.HasVoltageMonitor()}; }, 0,
         kept},
        {"voltage GetVoltage",
         [](int* o) {
             // The slot is an int but the monitor wants a float, so the fill pattern is carried
             // over bit by bit. If GetVoltage writes nothing, the same bits go back and the slot
             // still equals K.
             float volts = AsFloat(*o);
             const bool ok = voltage.GetVoltage(&volts);
             *o = AsBits(volts);
             return int{ok};
         },
         0, kept},
        {"precharge HasPrechargeMonitor", [](int*) { return int{precharge.HasPrechargeMonitor()}; },
         0, kept},
        {"precharge GetPrecharge", [](int* o) { return int{precharge.GetPrecharge(o)}; }, 0, kept},
    };
    // The ADC null object and the standard ADC control answer alike.
    for (IADCControl* control :
         {static_cast<IADCControl*>(&adc), static_cast<IADCControl*>(&adcStandard)}) {
        const std::string who = control == &adc ? "adc " : "adc standard ";
        // Wraps a call without outputs into a row that expects 0 and untouched slots. The call is
        // copied into the row, because the argument is gone when the row is run.
        auto add = [&](const char* op, std::function<int()> call) {
            rows.push_back({who + op, [call](int*) { return call(); }, 0, kept});
        };
        // Captures the pointer by value, as the loop variable no longer exists when the row is
        // called.
        add("GetPreviewGain after SetPreviewGain", [control] {
            control->SetPreviewGain(7);
            return control->GetPreviewGain();
        });
        // Two setters with different values, 8 and 9, come before the getter, so a control that
        // kept either of them would not answer 0.
        add("GetPreviewOffset after SetPreviewOffset and SetPreviewOffsetValue", [control] {
            control->SetPreviewOffset(8);
            control->SetPreviewOffsetValue(9);
            return control->GetPreviewOffset();
        });
        add("GetPreviewOffsetAdjustment",
            [control] { return control->GetPreviewOffsetAdjustment(100); });
        // Neither operation has a result, so the 0 is the lambda's own and the row shows just that
        // both can be called, in this order and again in the second round.
        add("AssertADC and Shutdown", [control] {
            control->AssertADC();
            control->Shutdown();
            return 0;
        });
    }
    return rows;
}

}   // namespace

TEST(NullObjects, EveryOperationAnswersAsTheTableSays)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.op);
        // Twice: a null object keeps no state that changes its answers.
        for (int round = 0; round < 2; ++round) {
            // Filled anew in each round, otherwise the second would start from what the first had
            // written and could not show an untouched slot.
            std::array<int, 5> out = {kFill, kFill, kFill, kFill, kFill};
            EXPECT_EQ(row.call(out.data()), row.result);
            EXPECT_EQ(out, row.out);
        }
    }
}

// The later rounds call the objects after they have been shut down, which a control with a real
// worker might not allow. The waits must return although nothing was started.
TEST(NullObjects, OwnerOperationsDoNothingAndMayBeRepeated)
{
    // The owner operations are called through the manageable interfaces, the view that the
    // object's owner has of it.
    IManageableTemperatureControl& cooler = cooling;
    IManageableFilterWheel& wheel = FilterWheelEmpty::App;
    for (int round = 0; round < 3; ++round) {
        cooler.Shutdown(true);
        cooler.WaitForShudown();
        cooler.Suspend();
        cooler.Resume();
        wheel.StartUpdating();
        wheel.Suspend();
        wheel.Resume();
        // Passes true, false and true over the three rounds, so both values of the argument are
        // used.
        wheel.Shutdown(round % 2 == 0);
        wheel.WaitForShutdown();
    }
    // Still answering as before.
    int out[5] = {kFill, kFill, kFill, kFill, kFill};
    // The codes are the same as in the table: 0 for the cooling and 5 for the wheel, even after
    // three shutdowns.
    EXPECT_EQ(cooler.CoolingInfo(out, out + 1, out + 2, out + 3, out + 4), 0);
    EXPECT_EQ(wheel.FilterWheelInfo(out, out + 1, out + 2, out + 3), 5);
    EXPECT_FALSE(wheel.IsMoving());
}

// Because the publishers are shared, one subscription through App also hears anything an owned
// instance would publish. The setters are then called on both kinds of instance, and the recorders
// must stay at zero.
TEST(NullObjects, TheNullPublishersNeverRunASubscriber)
{
    BlackLevelControlEmpty ownBlackLevel;
    PreviewControlEmpty ownPreview;
    // Owned instances and App share one publisher each.
    EXPECT_EQ(ownBlackLevel.Updated(), BlackLevelControlEmpty::App.Updated());
    EXPECT_EQ(ownPreview.IsPreviewUpdated(), PreviewControlEmpty::App.IsPreviewUpdated());

    // Subscribed before the first setter runs, since an event published earlier would be missed.
    EventRecorder blackLevel(BlackLevelControlEmpty::App.Updated());
    EventRecorder preview(PreviewControlEmpty::App.IsPreviewUpdated());
    for (IBlackLevelControl* control :
         {static_cast<IBlackLevelControl*>(&ownBlackLevel),
          static_cast<IBlackLevelControl*>(&BlackLevelControlEmpty::App)}) {
        // Setting true and then false makes at least one of the calls a change of value, so a
        // publisher that fires only on changes would be caught as well.
        control->SetAllowAdjustment(true);
        control->SetAllowAdjustment(false);
        control->SetBlackLevelOptimum(1);
    }
    for (IPreviewControl* control : {static_cast<IPreviewControl*>(&ownPreview),
                                     static_cast<IPreviewControl*>(&PreviewControlEmpty::App)}) {
        control->SetIsPreview(true);
        control->SetIsPreview(false);
        control->SetUseUSBFastMode(true);
    }
    EXPECT_EQ(blackLevel.Count(), 0);
    EXPECT_EQ(preview.Count(), 0);
}

namespace {

// A wheel that reports moving as scripted, for the non-virtual IsMoving.
class ScriptedWheel : public FilterWheelEmpty
{
public:
    // Answers 0 where the base class answers 5, and writes through all four pointers without
    // testing them, so a caller has to pass four valid ones.
    int FilterWheelInfo(int* positions, int* moving, int* current, int* target) override
    {
        *positions = 5;
        *moving = movingValue;
        *current = 1;
        *target = 2;
        return 0;
    }
    // Public and changed between calls, so one wheel can serve all the cases of the test.
    int movingValue = 0;
};

}   // namespace

// IsMoving is inherited, yet it reaches the override above because FilterWheelInfo is virtual. A
// wheel class therefore changes its moving answer by overriding FilterWheelInfo.
TEST(NullObjects, IsMovingAsksTheWheelForItsMovingValue)
{
    ScriptedWheel wheel;
    // Values other than 0 and 1 are included because anything but zero counts as moving, -1 and 7
    // too.
    for (int moving : {0, 1, -1, 7}) {
        wheel.movingValue = moving;
        EXPECT_EQ(wheel.IsMoving(), moving != 0) << moving;
    }
}
