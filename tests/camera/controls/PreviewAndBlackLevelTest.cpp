/*
 * Checks two kinds of camera control that keep their state in memory: the preview flags, and the
 * black level in its Brivo and Standard variants. A test attaches an EventRecorder to the event a
 * control exposes, calls the setters, then compares the getters with the recorded events. The
 * recorder has to exist before the first setter runs, or a raised event would go uncounted. The
 * factory test needs no events and looks only at the concrete type that comes back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "camera/controls/blacklevel/BlackLevelControlBrivo.h"
#include "camera/controls/blacklevel/BlackLevelControlFactory.h"
#include "camera/controls/blacklevel/BlackLevelControlStandard.h"
#include "camera/controls/preview/PreviewControl.h"
#include "support/common/EventRecorder.h"

using namespace VexaCore;
using VexaTest::EventRecorder;

TEST(PreviewControl, OnlyAChangeOfThePreviewFlagRaisesAnEventOnTheSettersThread)
{
    PreviewControl preview;
    EventRecorder updated(preview.IsPreviewUpdated());
    preview.SetIsPreview(false);   // a new control is not in preview: no change
    EXPECT_EQ(updated.Count(), 0);

    std::thread setter([&] {
        preview.SetIsPreview(true);
        preview.SetIsPreview(true);
    });
    // The id has to be taken before join, because a joined std::thread reports the empty id.
    const std::thread::id setterId = setter.get_id();
    setter.join();
    EXPECT_TRUE(preview.GetIsPreview());
    // A list with one entry proves two rules: the second SetIsPreview(true) raised nothing, and
    // the handler ran on the setter's thread rather than on this one.
    EXPECT_EQ(updated.Threads(), std::vector<std::thread::id>{setterId});

    preview.SetIsPreview(false);
    EXPECT_FALSE(preview.GetIsPreview());
    EXPECT_EQ(updated.Count(), 2);
}

TEST(PreviewControl, TheFastModeFlagChangesSilently)
{
    PreviewControl preview;
    EventRecorder updated(preview.IsPreviewUpdated());
    EXPECT_FALSE(preview.GetUseUSBFastMode());
    preview.SetUseUSBFastMode(true);
    EXPECT_TRUE(preview.GetUseUSBFastMode());
    preview.SetUseUSBFastMode(false);
    EXPECT_FALSE(preview.GetUseUSBFastMode());
    EXPECT_EQ(updated.Count(), 0);
    EXPECT_FALSE(preview.GetIsPreview());
}

TEST(BlackLevelControl, BrivoRaisesAnEventForEachChangeOfTheAllowFlagOnly)
{
    BlackLevelControlBrivo control;
    EventRecorder updated(control.Updated());
    EXPECT_FALSE(control.GetAllowAdjustment());
    EXPECT_EQ(control.GetBlackLevelOptimum(), 2500);

    // The field events is the running total, not the number for the step: allowing gives 1,
    // allowing again leaves it at 1, and forbidding gives 2.
    struct Step
    {
        bool allow;
        int events;
    };
    for (const Step& step : {Step{true, 1}, Step{true, 1}, Step{false, 2}}) {
        EXPECT_EQ(control.SetAllowAdjustment(step.allow), 0);
        EXPECT_EQ(control.GetAllowAdjustment(), step.allow);
        EXPECT_EQ(updated.Count(), step.events);
    }
    control.SetBlackLevelOptimum(3100);
    EXPECT_EQ(control.GetBlackLevelOptimum(), 3100);
    EXPECT_EQ(updated.Count(), 2);
}

TEST(BlackLevelControl, StandardRefusesAdjustmentAndOnlyStoresTheOptimum)
{
    BlackLevelControlStandard control;
    EventRecorder updated(control.Updated());
    EXPECT_EQ(control.SetAllowAdjustment(true), 5);
    EXPECT_FALSE(control.GetAllowAdjustment());
    EXPECT_EQ(control.GetBlackLevelOptimum(), 2500);
    // A negative optimum comes back unchanged, so the setter neither clamps nor refuses it.
    control.SetBlackLevelOptimum(-40);
    EXPECT_EQ(control.GetBlackLevelOptimum(), -40);
    EXPECT_EQ(updated.Count(), 0);
}

TEST(BlackLevelControl, TheFactoryBuildsBrivoOnlyForTheBrivoFamily)
{
    struct Row
    {
        VexaCameraType type;
        bool brivo;
    };
    for (const Row& row :
         {Row{VexaCameraType::CameraTypeWrapper, false}, Row{VexaCameraType::CameraTypeVym, false},
          Row{VexaCameraType::CameraTypeZelk, false}, Row{static_cast<VexaCameraType>(4), false},
          Row{VexaCameraType::CameraTypeBrivo, true}, Row{VexaCameraType::CameraTypeSciCam, false},
          Row{VexaCameraType::CameraTypeSonySci, false}}) {
        SCOPED_TRACE(static_cast<int>(row.type));
        std::unique_ptr<IBlackLevelControl> control(BlackLevelControlFactory::Create(row.type));
        // A null control must stop the test here: both casts would give null, and the first check
        // below would then pass for a Standard row.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(dynamic_cast<BlackLevelControlBrivo*>(control.get()) != nullptr, row.brivo);
        EXPECT_EQ(dynamic_cast<BlackLevelControlStandard*>(control.get()) != nullptr, !row.brivo);
    }
}
