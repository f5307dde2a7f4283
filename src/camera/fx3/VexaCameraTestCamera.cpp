/*
 * Probes the bridge for its optional parts, then polls until it reports ready. Wheel and guiding
 * control are installed before the wait, so they exist even if the camera never becomes
 * initialised.
 */
#include "camera/fx3/VexaCameraTestCamera.h"

#include "camera/controls/filterwheel/FilterWheelTestCamera.h"
#include "camera/controls/guiding/GuidingControlTestCamera.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"

namespace VexaCore {

VexaCameraTestCamera::VexaCameraTestCamera(void* handle, ILibUSBDevice* device)
    : VexaCameraLibUSBBase(handle, device, false), fx3_(device)
{
    DebugHelper::App()->WriteLine("VexaCameraTestCamera");
    bool flag = false;
    // The return value of GetFlag decides whether a wheel is installed; the flag itself is only
    // handed to the wheel.
    if (fx3_.GetFlag(FilterWheelFlag, flag))
        InstallFilterWheel(new FilterWheelTestCamera(flag));
    flag = false;
    if (fx3_.GetFlag(GuidePortFlag, flag))
        InstallGuidingControl(new GuidingControlTestCamera(flag));

    for (int read = 0; read < ReadyReads; ++read) {
        bool ready = false;
        fx3_.GetFlag(ReadyFlag, ready);
        // Sleeps before testing, so even an immediate ready costs 100 ms; without one the sleeps
        // add up to 100 x 100 ms = 10 s.
        ThreadSleeper::SleepMS(ReadyPollMs);
        if (ready) {
            SetIsInit(true);
            return;
        }
    }
    DebugHelper::App()->WriteLine("VexaCameraTestCamera - Not Ready");
}

VexaCameraTestCamera::~VexaCameraTestCamera()
{
    Teardown();
}

}   // namespace VexaCore
