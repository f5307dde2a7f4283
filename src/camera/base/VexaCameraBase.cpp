#include "camera/base/VexaCameraBase.h"

#include <algorithm>
#include <chrono>

#include "camera/control/VexaCameraControlEmpty.h"
#include "camera/controls/blacklevel/ADCControlEmpty.h"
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
#include "camera/options/CameraSpecificOptionsEmpty.h"
#include "core/diagnostics/DebugHelper.h"
#include "device/eeprom/EEPDevice2Empty.h"
#include "device/eeprom/EEPDeviceEmpty.h"
#include "device/firmware/FirmwareUploaderEmpty.h"
#include "exposure/fixups/ColumnRepairEmpty.h"
#include "exposure/fixups/HotPixelRemover.h"
#include "exposure/fixups/PostProcessorEmpty.h"
#include "exposure/fx2/ExposureControlBase.h"
#include "exposure/fx2/IExposureControl.h"
#include "exposure/notify/WindowMessageEmpty.h"
#include "exposure/overlap/OverlappedExposureControlEmpty.h"

namespace VexaCore {

namespace {
// While a camera waits for its connection-state holds it signals the holders this often.
constexpr auto HoldSignalPeriod = std::chrono::milliseconds(10);
// ...and logs about once a second.
constexpr int HoldSignalsPerLog = 100;
// The message of every camera without an exposure thread: it posts nothing.
constinit WindowMessageEmpty NoWindowMessage;
}   // namespace

VexaCameraBase::VexaCameraBase(void* handle, void* device)
    : device_(device),
      handle_(handle),
      settings_(&details_),
      adc_(&ADCControlEmpty::App),
      blackLevel_(&BlackLevelControlEmpty::App),
      cameraControl_(&VexaCameraControlEmpty::App),
      options_(&CameraSpecificOptionsEmpty::App),
      columnRepair_(&ColumnRepairEmpty::App),
      eepDevice_(&EEPDeviceEmpty::App),
      eepDevice2_(&EEPDevice2Empty::App),
      wheel_(&FilterWheelEmpty::App),
      firmwareUploader_(&FirmwareUploaderEmpty::App),
      gain_(&GainControlEmpty::App),
      gpio_(&GPIOControlEmpty::App),
      guiding_(&GuidingControlEmpty::App),
      lens_(&LensControlEmpty::App),
      overlapped_(&OverlappedExposureControlEmpty::App),
      postProcessor_(&PostProcessorEmpty::App),
      prechargeMonitor_(&PrechargeMonitorEmpty::App),
      preview_(&PreviewControlEmpty::App),
      shutter_(&ShutterControlEmpty::App),
      voltageMonitor_(&VoltageMonitorEmpty::App),
      temperature_(&TemperatureControlEmpty::App),
      hotPixelRemover_(std::make_unique<HotPixelRemover>())
{
    connectionState_.Set(CORVAN_CONNECTING);
}

VexaCameraBase::~VexaCameraBase()
{
    Teardown();
}

// --- Exposure entry points of a camera without exposures ---

bool VexaCameraBase::StartExposure(float /*seconds*/)
{
    return false;
}

bool VexaCameraBase::StartOverlappedExposure()
{
    return false;
}

bool VexaCameraBase::StopExposure()
{
    return false;
}

bool VexaCameraBase::StartFastExposure(int /*milliseconds*/)
{
    return false;
}

bool VexaCameraBase::SetFastCallback(FastModeCallback /*callback*/)
{
    return false;
}

bool VexaCameraBase::StartOnExposureThread(float seconds, bool overlapped)
{
    ExposureControlBase::KillDownloadThread.store(false);
    IManageableExposureThread* thread = thread_.load();
    if (thread == nullptr)
        return false;
    return thread->StartExposure(&settings_, seconds, settings_.GetIsAwaitingTrigger(), overlapped);
}

bool VexaCameraBase::StopOnExposureThread()
{
    IManageableExposureThread* thread = thread_.load();
    return thread != nullptr && thread->CancelExposure();
}

// --- Getters through the manageable interfaces ---

IVexaCameraControl* VexaCameraBase::GetCameraControl()
{
    return cameraControl_;
}

IFilterWheel* VexaCameraBase::GetFilterWheel()
{
    return wheel_.load();
}

IHotPixelRemover* VexaCameraBase::GetHotPixelRemover()
{
    return hotPixelRemover_.get();
}

ITemperatureControl* VexaCameraBase::GetTemperatureControl()
{
    return temperature_.load();
}

IWindowMessage* VexaCameraBase::GetWindowMessage()
{
    IManageableExposureThread* thread = thread_.load();
    if (thread == nullptr)
        return &NoWindowMessage;
    return thread->GetWindowMessage();
}

// --- Shut-down and destruction ---

void VexaCameraBase::Shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;

    // Told to stop first, waited for afterwards, so that the three stop in parallel.
    IManageableTemperatureControl* cooler = temperature_.load();
    IManageableExposureThread* thread = thread_.load();
    IManageableFilterWheel* wheel = wheel_.load();
    cooler->Shutdown(true);
    if (thread != nullptr)
        thread->Shutdown(false);
    wheel->Shutdown(false);

    // A wait is bounded: a thread may still be leaving afterwards (Teardown joins it), so each
    // slot goes back to its null object rather than to null.
    cooler->WaitForShudown();
    temperature_.store(&TemperatureControlEmpty::App);
    if (thread != nullptr) {
        thread->WaitForShutdown();
        exposureInfo_.store(nullptr);
        thread_.store(nullptr);
    }
    wheel->WaitForShutdown();
    wheel_.store(&FilterWheelEmpty::App);

    // A thread still leaving after its bounded wait (a transfer in flight) would meet a closed
    // device: the joins wait for it beyond any bound before DoShutdown closes anything. Each
    // is idempotent; Teardown runs them again.
    for (auto join = joins_.rbegin(); join != joins_.rend(); ++join)
        (*join)();

    // The ADC block is saved while the device is still open.
    adc_->Shutdown();
    DoShutdown();
}

void VexaCameraBase::Teardown()
{
    if (tornDown_)
        return;
    tornDown_ = true;

    Shutdown();
    for (auto join = joins_.rbegin(); join != joins_.rend(); ++join)
        (*join)();
    joins_.clear();
    // Its destructor cancels and joins a dark-frame calculation that borrows the camera.
    hotPixelRemover_.reset();
    // Observers die before the parts they observe: a part only uses parts installed before it.
    while (!parts_.empty())
        parts_.pop_back();
    WaitForStateHolds();
}

// --- Installers ---

void VexaCameraBase::OwnPart(IDisposable* part)
{
    if (part != nullptr)
        parts_.emplace_back(part);
}

void VexaCameraBase::SetExposureThread(IManageableExposureThread* thread)
{
    exposureInfo_.store(thread);
    thread_.store(thread);
    thread->Start();
}

void VexaCameraBase::InstallADCControl(IADCControl* part)
{
    adc_ = part;
    OwnPart(part);
}

void VexaCameraBase::InstallBlackLevelControl(IBlackLevelControl* part)
{
    blackLevel_ = part;
    OwnPart(part);
}

void VexaCameraBase::InstallCameraControl(IManagableVexaCameraControl* part)
{
    cameraControl_ = part;
    OwnObject(part);
}

void VexaCameraBase::InstallCameraSpecificOptions(ICameraSpecificOptions* part)
{
    options_.store(part);
    OwnPart(part);
}

void VexaCameraBase::InstallColumnRepair(IColumnRepair* part)
{
    columnRepair_ = part;
    OwnPart(part);
}

void VexaCameraBase::InstallEEPDevice(IEEPDevice* part)
{
    eepDevice_ = part;
    OwnObject(part);
}

void VexaCameraBase::InstallEEPDevice2(IEEPDevice2* part)
{
    eepDevice2_ = part;
    OwnObject(part);
}

void VexaCameraBase::InstallExposureControl(IExposureControl* part)
{
    exposureControl_ = part;
    OwnPart(part);
}

void VexaCameraBase::InstallFirmwareUploader(IFirmwareUploader* part)
{
    firmwareUploader_ = part;
    OwnObject(part);
}

void VexaCameraBase::InstallGainControl(IGainControl* part)
{
    gain_ = part;
    OwnPart(part);
}

void VexaCameraBase::InstallGPIOControl(IGPIOControl* part)
{
    gpio_ = part;
    OwnPart(part);
}

void VexaCameraBase::InstallGuidingControl(IGuidingControl* part)
{
    guiding_ = part;
    OwnPart(part);
}

void VexaCameraBase::InstallLensControl(ILensControl* part)
{
    lens_ = part;
    OwnPart(part);
}

void VexaCameraBase::InstallOverlappedExposureControl(IOverlappedExposureControl* part)
{
    overlapped_ = part;
    OwnPart(part);
}

void VexaCameraBase::InstallPostProcessor(IPostProcessor* part)
{
    postProcessor_ = part;
    OwnPart(part);
}

void VexaCameraBase::InstallPrechargeMonitor(IPrechargeMonitor* part)
{
    prechargeMonitor_ = part;
    OwnPart(part);
}

void VexaCameraBase::InstallPreviewControl(IPreviewControl* part)
{
    preview_ = part;
    settings_.SetPreviewControl(part);
    OwnPart(part);
}

void VexaCameraBase::InstallShutterControl(IShutterControl* part)
{
    shutter_ = part;
    OwnPart(part);
}

void VexaCameraBase::InstallVoltageMonitor(IVoltageMonitor* part)
{
    voltageMonitor_ = part;
    OwnPart(part);
}

// --- Connection state and its holds ---

void VexaCameraBase::SetConnectionState(CORVANCONNECTIONSTATE state)
{
    int wakes = 1;
    if (state == CORVAN_REMOVED) {
        std::lock_guard<std::mutex> hold(holdMutex_);
        wakes = std::max(1, holds_);
    }
    for (int i = 0; i < wakes; ++i)
        connectionState_.Set(state);
}

void VexaCameraBase::AddStateHold()
{
    std::lock_guard<std::mutex> hold(holdMutex_);
    ++holds_;
}

void VexaCameraBase::ReleaseStateHold()
{
    // Notified under the mutex: once the destructor's wait sees no hold left it may destroy the
    // condition variable, which must not happen while this notify still runs.
    std::lock_guard<std::mutex> hold(holdMutex_);
    --holds_;
    holdReleased_.notify_all();
}

void VexaCameraBase::WaitForStateHolds()
{
    std::unique_lock<std::mutex> lock(holdMutex_);
    int signals = 0;
    while (holds_ > 0) {
        // Wakes a holder already waiting and leaves a signal for one about to wait, whatever
        // value it waits to change from.
        lock.unlock();
        connectionState_.Set(connectionState_.Get());
        lock.lock();
        if (holdReleased_.wait_for(lock, HoldSignalPeriod, [this] { return holds_ == 0; }))
            break;
        if (++signals % HoldSignalsPerLog == 0)
            DebugHelper::App()->WriteLine("VexaCameraBase - Waiting for %d connection-state holds",
                                          holds_);
    }
}

}   // namespace VexaCore
