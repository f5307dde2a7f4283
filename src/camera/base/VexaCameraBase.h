#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "VexaExport.h"
#include "camera/IVexaCameraEditor.h"
#include "camera/VexaCameraDetails.h"
#include "camera/base/OwnedObject.h"
#include "camera/controls/cooling/IManageableTemperatureControl.h"
#include "camera/controls/filterwheel/IManageableFilterWheel.h"
#include "core/deferred/SmartHandler.h"
#include "core/events/IDisposable.h"
#include "core/events/ObserverClass.h"
#include "core/threading/VexaLock.h"
#include "device/usb/IUSBError.h"
#include "exposure/records/ExposureSettings.h"
#include "exposure/threads/IManageableExposureThread.h"

namespace VexaCore {

class CameraStateHold;
class HotPixelRemover;
class IADCControl;
class ICommandDevice;
class IExposureControl;
class IManagableVexaCameraControl;

// The root of every camera: one slot per part, its description, its live exposure settings, its
// connection state and its two locks.
//
// Slots. Each starts as its kind's shared null object (never deleted); the exposure control
// and the exposure thread (with the exposure information) start null, so a camera without a
// thread answers false to every exposure start and a null GetExposureInfo. The family fills
// the slots in its constructor through the Install... operations, each of which also makes the
// camera the part's owner. The slots are read by the host's thread and by the parts' threads,
// and written only by the constructor and by Shutdown, which puts each threaded part's slot
// back to its null object once the part's thread has been told to stop.
//
// Ownership. The camera owns every part it installed (and the hot-pixel remover it makes), and
// borrows nothing but the handle and the device it was given. Teardown, called first by the
// destructor of every camera class that overrides a shut-down hook or lends its members to a
// part, shuts down, joins every recorded thread, deletes the hot-pixel remover (which borrows
// the camera for its dark frame), then the other parts in reverse order of installation (a
// part only uses parts installed before it), and finally waits until no CameraStateHold is
// left.
//
// Locks. The camera lock (recursive) is the facade's: it is held around one host call and by
// the managers; the camera's own code never takes it. The camera I/O lock is every part's
// ICameraIO and serialises all device exchanges of the camera's parts and threads; it is taken
// after the camera lock. The connection state has its own lock.
class VEXA_API VexaCameraBase : public IVexaCameraEditor, public IUSBError, public ObserverClass
{
public:
    VexaCameraBase(void* handle, void* device);
    ~VexaCameraBase() override;
    VexaCameraBase(const VexaCameraBase&) = delete;
    VexaCameraBase& operator=(const VexaCameraBase&) = delete;

    // --- IVexaCamera ---
    bool IsInit() override { return isInit_; }
    void* GetHandle() override { return handle_; }
    VexaUSBDeviceType GetDeviceType() override { return USBDeviceTypeUnknown; }
    int GetFlags() override { return flags_; }
    ISmartHandler<CORVANCONNECTIONSTATE>* ConnectionState() override { return &connectionState_; }
    bool StartExposure(float seconds) override;
    bool StartOverlappedExposure() override;
    bool StopExposure() override;
    bool HasFastMode() override { return false; }
    bool StartFastExposure(int milliseconds) override;
    bool SetFastCallback(FastModeCallback callback) override;

    IVexaCameraDetails* GetCameraDetails() override { return &details_; }
    IBlackLevelControl* GetBlackLevelControl() override { return blackLevel_; }
    IVexaCameraControl* GetCameraControl() override;
    ICameraSpecificOptions* GetCameraSpecificOptions() override { return options_.load(); }
    IColumnRepair* GetColumnRepair() override { return columnRepair_; }
    IEEPDevice* GetEEPDevice() override { return eepDevice_; }
    IEEPDevice2* GetEEPDevice2() override { return eepDevice2_; }
    IExposureInfo* GetExposureInfo() override { return exposureInfo_.load(); }
    IExposureSettings* GetExposureSettings() override { return &settings_; }
    IFilterWheel* GetFilterWheel() override;
    IFirmwareUploader* GetFirmwareUploader() override { return firmwareUploader_; }
    IGainControl* GetGainControl() override { return gain_; }
    IGPIOControl* GetGPIOControl() override { return gpio_; }
    IGuidingControl* GetGuidingControl() override { return guiding_; }
    IHotPixelRemover* GetHotPixelRemover() override;
    ILensControl* GetLensControl() override { return lens_; }
    IOverlappedExposureControl* GetOverlappedExposureControl() override { return overlapped_; }
    IPostProcessor* GetPostProcessor() override { return postProcessor_; }
    IPrechargeMonitor* GetPrechargeMonitor() override { return prechargeMonitor_; }
    IPreviewControl* GetPreviewControl() override { return preview_; }
    IShutterControl* GetShutterControl() override { return shutter_; }
    ITemperatureControl* GetTemperatureControl() override;
    IVoltageMonitor* GetVoltageMonitor() override { return voltageMonitor_; }
    // The exposure thread's message, or the shared empty one when the camera has no thread.
    IWindowMessage* GetWindowMessage() override;

    // --- IVexaCameraEditor ---
    // Tells the cooler (with its bounded wait), the exposure thread and the wheel to stop, waits
    // for each in turn and puts its slot back to the null object, joins any that outlived its
    // bounded wait (a device must not close under a transfer in flight), saves the ADC block
    // while the device is still open, then runs DoShutdown. Only the first call does anything.
    void Shutdown() override;
    void Suspend() override { DoSuspend(); }
    void Resume() override { DoResume(); }
    void Lock() override { cameraLock_.Lock(); }
    void UnLock() override { cameraLock_.Unlock(); }
    // Wakes one waiter; the removal wakes one waiter per CameraStateHold held at that moment
    // (at least one), so that every waiter learns of it.
    void SetConnectionState(CORVANCONNECTIONSTATE state) override;
    void* Device() override { return device_; }

    // --- IUSBError ---
    bool USBRecoverFromError(bool force) override { return DoUSBRecoverFromError(force); }
    void SetUSBError(int error) override { usbError_ = error; }
    int USBError() const { return usbError_; }

    void SetFlags(int flags) { flags_ = flags; }

    // The camera-specific options slot itself: a wait policy reads it on the exposure thread,
    // so it must see the options a family installs after the policy was built.
    std::atomic<ICameraSpecificOptions*>* OptionsSlot() { return &options_; }

    // The I/O lock every part is given.
    ICameraIO* CameraIO() { return &ioLock_; }

protected:
    // --- Hooks (nothing in the base) ---
    virtual void DoShutdown() {}
    virtual bool DoUSBRecoverFromError(bool /*force*/) { return false; }
    virtual void DoSuspend() {}
    virtual void DoResume() {}

    void SetIsInit(bool value) { isInit_ = value; }
    VexaCameraDetails& Details() { return details_; }
    ExposureSettings& Settings() { return settings_; }
    VexaLock& IOLock() { return ioLock_; }

    // Shuts down (through the most-derived Shutdown), joins every recorded thread, deletes the
    // hot-pixel remover, then the other parts in reverse order of installation, then waits
    // until no CameraStateHold remains. Idempotent; the first line of each camera class's
    // destructor that needs it (and of this one).
    void Teardown();

    // Hands a start to the exposure thread with the live settings and answers its verdict
    // (false without a thread). Clears the download kill switch first.
    bool StartOnExposureThread(float seconds, bool overlapped);
    // Hands a cancel to the exposure thread and answers its verdict (false without a thread).
    bool StopOnExposureThread();

    // --- Installers: set the slot and own the part ---
    void InstallADCControl(IADCControl* part);
    void InstallBlackLevelControl(IBlackLevelControl* part);
    void InstallCameraControl(IManagableVexaCameraControl* part);
    void InstallCameraSpecificOptions(ICameraSpecificOptions* part);
    void InstallColumnRepair(IColumnRepair* part);
    void InstallEEPDevice(IEEPDevice* part);
    void InstallEEPDevice2(IEEPDevice2* part);
    void InstallExposureControl(IExposureControl* part);
    void InstallFirmwareUploader(IFirmwareUploader* part);
    void InstallGainControl(IGainControl* part);
    void InstallGPIOControl(IGPIOControl* part);
    void InstallGuidingControl(IGuidingControl* part);
    void InstallLensControl(ILensControl* part);
    void InstallOverlappedExposureControl(IOverlappedExposureControl* part);
    void InstallPostProcessor(IPostProcessor* part);
    void InstallPrechargeMonitor(IPrechargeMonitor* part);
    // Also hands the control to the exposure settings.
    void InstallPreviewControl(IPreviewControl* part);
    void InstallShutterControl(IShutterControl* part);
    void InstallVoltageMonitor(IVoltageMonitor* part);

    // The threaded parts come as their concrete type, so that a part with a StopAndJoin gets it
    // called by Teardown before any part is deleted.
    template <class T>
    void InstallTemperatureControl(T* part)
    {
        static_assert(std::is_base_of_v<IManageableTemperatureControl, T>);
        RecordJoin(part);
        temperature_.store(part);
        OwnPart(part);
    }
    template <class T>
    void InstallFilterWheel(T* part)
    {
        static_assert(std::is_base_of_v<IManageableFilterWheel, T>);
        RecordJoin(part);
        wheel_.store(part);
        OwnPart(part);
    }
    // Also makes the thread the exposure information and starts it.
    template <class T>
    void InstallExposureThread(T* thread)
    {
        static_assert(std::is_base_of_v<IManageableExposureThread, T>);
        RecordJoin(thread);
        OwnPart(thread);
        SetExposureThread(thread);
    }

    // Owns a part that has no slot (a wait policy). Null is ignored.
    void OwnPart(IDisposable* part);
    // Owns an object that is not an IDisposable, through an adapter; answers the object.
    template <class T>
    T* OwnObject(T* object)
    {
        if (object != nullptr)
            OwnPart(new OwnedObject<T>(object));
        return object;
    }

    IADCControl* ADCControl() const { return adc_; }
    IExposureControl* ExposureControl() const { return exposureControl_; }
    IManageableExposureThread* ExposureThread() const { return thread_.load(); }
    IManagableVexaCameraControl* CameraControl() const { return cameraControl_; }
    IManageableTemperatureControl* TemperatureControl() const { return temperature_.load(); }
    IManageableFilterWheel* FilterWheel() const { return wheel_.load(); }

private:
    friend class CameraStateHold;

    template <class T>
    void RecordJoin(T* part)
    {
        if constexpr (requires { part->StopAndJoin(); })
            joins_.push_back([part] { part->StopAndJoin(); });
    }
    void SetExposureThread(IManageableExposureThread* thread);
    void AddStateHold();
    void ReleaseStateHold();
    void WaitForStateHolds();

    bool isInit_ = false;
    VexaLock cameraLock_;
    void* device_;
    void* handle_;
    VexaLock ioLock_;
    VexaCameraDetails details_;
    ExposureSettings settings_;
    SmartHandler<CORVANCONNECTIONSTATE> connectionState_;
    int flags_ = 0;

    // --- Slots ---
    IADCControl* adc_;
    IBlackLevelControl* blackLevel_;
    IManagableVexaCameraControl* cameraControl_;
    std::atomic<ICameraSpecificOptions*> options_;
    IColumnRepair* columnRepair_;
    IEEPDevice* eepDevice_;
    IEEPDevice2* eepDevice2_;
    IExposureControl* exposureControl_ = nullptr;
    std::atomic<IExposureInfo*> exposureInfo_{nullptr};
    std::atomic<IManageableExposureThread*> thread_{nullptr};
    std::atomic<IManageableFilterWheel*> wheel_;
    IFirmwareUploader* firmwareUploader_;
    IGainControl* gain_;
    IGPIOControl* gpio_;
    IGuidingControl* guiding_;
    ILensControl* lens_;
    IOverlappedExposureControl* overlapped_;
    IPostProcessor* postProcessor_;
    IPrechargeMonitor* prechargeMonitor_;
    IPreviewControl* preview_;
    IShutterControl* shutter_;
    IVoltageMonitor* voltageMonitor_;
    std::atomic<IManageableTemperatureControl*> temperature_;

    int usbError_ = 0;
    bool shutDown_ = false;
    bool tornDown_ = false;

    // Joins of the threaded parts, in order of installation.
    std::vector<std::function<void()>> joins_;
    // The remover borrows the camera for its dark frame, so it goes before every other part.
    std::unique_ptr<HotPixelRemover> hotPixelRemover_;
    // The other parts, in order of installation.
    std::vector<std::unique_ptr<IDisposable>> parts_;

    // Connection-state holds: counted under their own mutex, which no holder keeps while it
    // waits on the state.
    std::mutex holdMutex_;
    std::condition_variable holdReleased_;
    int holds_ = 0;
};

}   // namespace VexaCore
