/*
 * Stands in for a camera by journaling each interface call first and then answering from one of
 * three sources: the scripted answers, a part slot, or the real state and lock it owns. Exposure
 * calls go on to the installed thread, if there is one. Setters that fill slots are not journaled,
 * so the journal holds only what the code under test asked for. Replacing a slot changes what the
 * getter hands out, not the real parts behind it.
 */
#include "support/camera/FakeVexaCamera.h"

#include "camera/controls/blacklevel/BlackLevelControlEmpty.h"
#include "camera/controls/filterwheel/FilterWheelEmpty.h"
#include "camera/controls/gain/GainControlEmpty.h"
#include "camera/controls/gpio/GPIOControlEmpty.h"
#include "camera/controls/guiding/GuidingControlEmpty.h"
#include "camera/controls/lens/LensControlEmpty.h"
#include "camera/controls/shutter/ShutterControlEmpty.h"
#include "device/eeprom/EEPDevice2Empty.h"
#include "device/eeprom/EEPDeviceEmpty.h"
#include "device/firmware/FirmwareUploaderEmpty.h"
#include "exposure/threads/IExposureThread.h"
#include "support/common/CallJournal.h"

namespace VexaTest {

using namespace VexaCore;

// The initialisers lean on the declaration order: ownJournal_ comes before journal_, which may
// point into it, and details_ and preview_ come before settings_, which is given their addresses.
// Reordering the members in the header would break this.
FakeVexaCamera::FakeVexaCamera(CallJournal* journal, std::string label)
    : ownJournal_(journal == nullptr ? std::make_unique<CallJournal>() : nullptr),
      journal_(journal != nullptr ? journal : ownJournal_.get()),
      label_(std::move(label)),
      settings_(&details_, &preview_),
      detailsSlot_(&details_),
      blackLevel_(&BlackLevelControlEmpty::App),
      eeprom_(&EEPDeviceEmpty::App),
      eeprom2_(&EEPDevice2Empty::App),
      settingsSlot_(&settings_),
      filterWheel_(&FilterWheelEmpty::App),
      uploader_(&FirmwareUploaderEmpty::App),
      gain_(&GainControlEmpty::App),
      gpio_(&GPIOControlEmpty::App),
      guiding_(&GuidingControlEmpty::App),
      lens_(&LensControlEmpty::App),
      precharge_(&noPrecharge_),
      previewSlot_(&preview_),
      shutter_(&ShutterControlEmpty::App),
      temperature_(&noTemperature_),
      voltage_(&noVoltage_)
{
    // Set on the handler directly, not through SetConnectionState, so that a new camera leaves no
    // entry in the journal.
    state_.Set(CORVAN_CONNECTING);
}

// Defaulted here because the header only forward-declares CallJournal, and the unique_ptr needs
// the complete type to delete it.
FakeVexaCamera::~FakeVexaCamera() = default;

// Each entry carries the label, so several cameras can share one journal and still be told apart.
void FakeVexaCamera::Record(const char* op, std::vector<int64_t> ints)
{
    journal_->Record(label_, op, std::move(ints));
}

// Overwrites any part given to SetExposureInfo earlier; to have a different one, call that setter
// after this. Null clears both.
void FakeVexaCamera::SetExposureThread(IExposureThread* thread)
{
    thread_ = thread;
    exposureInfo_ = thread;
}

// Purely scripted: neither Shutdown nor a change of connection state alters the answer.
bool FakeVexaCamera::IsInit()
{
    Record("IsInit");
    return answers.isInit;
}

void* FakeVexaCamera::GetHandle()
{
    Record("GetHandle");
    return answers.handle;
}

VexaUSBDeviceType FakeVexaCamera::GetDeviceType()
{
    Record("GetDeviceType");
    return answers.deviceType;
}

int FakeVexaCamera::GetFlags()
{
    Record("GetFlags");
    return answers.flags;
}

// Points at a member, so the handler must not be used once the camera is destroyed.
ISmartHandler<CORVANCONNECTIONSTATE>* FakeVexaCamera::ConnectionState()
{
    Record("ConnectionState");
    return &state_;
}

bool FakeVexaCamera::StartExposure(float seconds)
{
    // Journaled as whole milliseconds, the added half rounding to the nearest: 0.0126 s gives
    // 13.1, cut to 13. The thread below still gets the unrounded seconds.
    Record("StartExposure", {static_cast<int64_t>(seconds * 1000.0f + 0.5f)});
    if (thread_ == nullptr)
        return false;
    // Reads the slot rather than settings_, so a replaced settings object decides the trigger.
    // With a null slot the trigger counts as not awaited, and the null itself is passed on to the
    // thread.
    const bool awaitingTrigger = settingsSlot_ != nullptr && settingsSlot_->GetIsAwaitingTrigger();
    return thread_->StartExposure(settingsSlot_, seconds, awaitingTrigger, false);
}

bool FakeVexaCamera::StartOverlappedExposure()
{
    Record("StartOverlappedExposure");
    return answers.startOverlappedExposure;
}

bool FakeVexaCamera::StopExposure()
{
    Record("StopExposure");
    return thread_ != nullptr && thread_->CancelExposure();
}

bool FakeVexaCamera::HasFastMode()
{
    Record("HasFastMode");
    return answers.hasFastMode;
}

// No exposure starts, even when the scripted answer is true; the length only reaches the journal.
bool FakeVexaCamera::StartFastExposure(int milliseconds)
{
    Record("StartFastExposure", {milliseconds});
    return answers.startFastExposure;
}

bool FakeVexaCamera::SetFastCallback(FastModeCallback callback)
{
    Record("SetFastCallback");
    // Kept even when the scripted answer is a refusal, so FastCallback shows what was last passed
    // in, not what was accepted.
    fastCallback_.store(callback);
    return answers.setFastCallback;
}

// A part set with SetCameraDetails shows up only here: settings_ was built over details_ and keeps
// using it.
IVexaCameraDetails* FakeVexaCamera::GetCameraDetails()
{
    Record("GetCameraDetails");
    return detailsSlot_;
}

IBlackLevelControl* FakeVexaCamera::GetBlackLevelControl()
{
    Record("GetBlackLevelControl");
    return blackLevel_;
}

IVexaCameraControl* FakeVexaCamera::GetCameraControl()
{
    Record("GetCameraControl");
    return cameraControl_;
}

ICameraSpecificOptions* FakeVexaCamera::GetCameraSpecificOptions()
{
    Record("GetCameraSpecificOptions");
    return options_;
}

IColumnRepair* FakeVexaCamera::GetColumnRepair()
{
    Record("GetColumnRepair");
    return columnRepair_;
}

IEEPDevice* FakeVexaCamera::GetEEPDevice()
{
    Record("GetEEPDevice");
    return eeprom_;
}

IEEPDevice2* FakeVexaCamera::GetEEPDevice2()
{
    Record("GetEEPDevice2");
    return eeprom2_;
}

// Answers whichever was set last, the exposure thread or a separate info part.
IExposureInfo* FakeVexaCamera::GetExposureInfo()
{
    Record("GetExposureInfo");
    return exposureInfo_;
}

IExposureSettings* FakeVexaCamera::GetExposureSettings()
{
    Record("GetExposureSettings");
    return settingsSlot_;
}

IFilterWheel* FakeVexaCamera::GetFilterWheel()
{
    Record("GetFilterWheel");
    return filterWheel_;
}

IFirmwareUploader* FakeVexaCamera::GetFirmwareUploader()
{
    Record("GetFirmwareUploader");
    return uploader_;
}

IGainControl* FakeVexaCamera::GetGainControl()
{
    Record("GetGainControl");
    return gain_;
}

IGPIOControl* FakeVexaCamera::GetGPIOControl()
{
    Record("GetGPIOControl");
    return gpio_;
}

IGuidingControl* FakeVexaCamera::GetGuidingControl()
{
    Record("GetGuidingControl");
    return guiding_;
}

IHotPixelRemover* FakeVexaCamera::GetHotPixelRemover()
{
    Record("GetHotPixelRemover");
    return hotPixels_;
}

ILensControl* FakeVexaCamera::GetLensControl()
{
    Record("GetLensControl");
    return lens_;
}

IOverlappedExposureControl* FakeVexaCamera::GetOverlappedExposureControl()
{
    Record("GetOverlappedExposureControl");
    return overlapped_;
}

IPostProcessor* FakeVexaCamera::GetPostProcessor()
{
    Record("GetPostProcessor");
    return postProcessor_;
}

IPrechargeMonitor* FakeVexaCamera::GetPrechargeMonitor()
{
    Record("GetPrechargeMonitor");
    return precharge_;
}

// As with the details, a replaced preview part does not reach settings_, which stays tied to
// preview_.
IPreviewControl* FakeVexaCamera::GetPreviewControl()
{
    Record("GetPreviewControl");
    return previewSlot_;
}

IShutterControl* FakeVexaCamera::GetShutterControl()
{
    Record("GetShutterControl");
    return shutter_;
}

// Unless replaced, this is a member of the camera, as are the default precharge and voltage
// monitors, so the pointer ends with it.
ITemperatureControl* FakeVexaCamera::GetTemperatureControl()
{
    Record("GetTemperatureControl");
    return temperature_;
}

IVoltageMonitor* FakeVexaCamera::GetVoltageMonitor()
{
    Record("GetVoltageMonitor");
    return voltage_;
}

IWindowMessage* FakeVexaCamera::GetWindowMessage()
{
    Record("GetWindowMessage");
    return windowMessage_;
}

// Only counted: the state, slots and answers stay as they were, and a second call counts again.
void FakeVexaCamera::Shutdown()
{
    Record("Shutdown");
    shutdowns_++;
}

void FakeVexaCamera::Suspend()
{
    Record("Suspend");
    suspends_++;
}

void FakeVexaCamera::Resume()
{
    Record("Resume");
    resumes_++;
}

void FakeVexaCamera::Lock()
{
    // Journaled before blocking but counted after the lock is obtained, so while another thread
    // holds it the journal shows the attempt and LockCount does not yet.
    Record("Lock");
    lock_.Lock();
    locks_++;
}

void FakeVexaCamera::UnLock()
{
    Record("UnLock");
    // Counted while the lock is still held, so the next thread to obtain it finds this release
    // already in UnlockCount.
    unlocks_++;
    lock_.Unlock();
}

// Sets the same handler that ConnectionState hands out, so whoever holds that pointer sees the new
// state.
void FakeVexaCamera::SetConnectionState(CORVANCONNECTIONSTATE state)
{
    Record("SetConnectionState", {state});
    state_.Set(state);
}

void* FakeVexaCamera::Device()
{
    Record("Device");
    return answers.device;
}

}   // namespace VexaTest
