#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "camera/IVexaCameraEditor.h"
#include "camera/VexaCameraDetails.h"
#include "camera/controls/cooling/TemperatureControlEmpty.h"
#include "camera/controls/monitors/PrechargeMonitorEmpty.h"
#include "camera/controls/monitors/VoltageMonitorEmpty.h"
#include "camera/controls/preview/PreviewControl.h"
#include "core/deferred/SmartHandler.h"
#include "core/threading/VexaLock.h"
#include "exposure/records/ExposureSettings.h"

namespace VexaCore {
class IExposureThread;
}

namespace VexaTest {

class CallJournal;

// A camera for the parts that take one: it holds a real details object, a real PreviewControl,
// real ExposureSettings over both, the connection state (CORVAN_CONNECTING at first) and the
// camera lock, and hands every other part out of a settable slot. The control slots start as
// the null objects, the EEPROM and uploader slots as their ...Empty::App, the rest null.
//
// StartExposure forwards to the installed exposure thread with the live settings as details
// and answers that thread's verdict (false without a thread); StopExposure cancels. Every call
// is journaled (into the given journal, or one of its own); the other answers are scripted
// through answers. Set the script and the slots before the camera is shared with other threads.
class FakeVexaCamera : public VexaCore::IVexaCameraEditor
{
public:
    struct Answers
    {
        bool isInit = true;
        void* handle = nullptr;
        VexaCore::VexaUSBDeviceType deviceType = VexaCore::USBDeviceTypeVym;
        int flags = 0;
        bool startOverlappedExposure = false;
        bool hasFastMode = false;
        bool startFastExposure = false;
        bool setFastCallback = true;
        void* device = nullptr;
    };

    explicit FakeVexaCamera(CallJournal* journal = nullptr, std::string label = "Camera");
    ~FakeVexaCamera() override;
    FakeVexaCamera(const FakeVexaCamera&) = delete;
    FakeVexaCamera& operator=(const FakeVexaCamera&) = delete;

    // --- IVexaCamera
    bool IsInit() override;
    void* GetHandle() override;
    VexaCore::VexaUSBDeviceType GetDeviceType() override;
    int GetFlags() override;
    VexaCore::ISmartHandler<CORVANCONNECTIONSTATE>* ConnectionState() override;
    bool StartExposure(float seconds) override;
    bool StartOverlappedExposure() override;
    bool StopExposure() override;
    bool HasFastMode() override;
    bool StartFastExposure(int milliseconds) override;
    bool SetFastCallback(VexaCore::FastModeCallback callback) override;

    VexaCore::IVexaCameraDetails* GetCameraDetails() override;
    VexaCore::IBlackLevelControl* GetBlackLevelControl() override;
    VexaCore::IVexaCameraControl* GetCameraControl() override;
    VexaCore::ICameraSpecificOptions* GetCameraSpecificOptions() override;
    VexaCore::IColumnRepair* GetColumnRepair() override;
    VexaCore::IEEPDevice* GetEEPDevice() override;
    VexaCore::IEEPDevice2* GetEEPDevice2() override;
    VexaCore::IExposureInfo* GetExposureInfo() override;
    VexaCore::IExposureSettings* GetExposureSettings() override;
    VexaCore::IFilterWheel* GetFilterWheel() override;
    VexaCore::IFirmwareUploader* GetFirmwareUploader() override;
    VexaCore::IGainControl* GetGainControl() override;
    VexaCore::IGPIOControl* GetGPIOControl() override;
    VexaCore::IGuidingControl* GetGuidingControl() override;
    VexaCore::IHotPixelRemover* GetHotPixelRemover() override;
    VexaCore::ILensControl* GetLensControl() override;
    VexaCore::IOverlappedExposureControl* GetOverlappedExposureControl() override;
    VexaCore::IPostProcessor* GetPostProcessor() override;
    VexaCore::IPrechargeMonitor* GetPrechargeMonitor() override;
    VexaCore::IPreviewControl* GetPreviewControl() override;
    VexaCore::IShutterControl* GetShutterControl() override;
    VexaCore::ITemperatureControl* GetTemperatureControl() override;
    VexaCore::IVoltageMonitor* GetVoltageMonitor() override;
    VexaCore::IWindowMessage* GetWindowMessage() override;

    // --- IVexaCameraEditor
    void Shutdown() override;
    void Suspend() override;
    void Resume() override;
    void Lock() override;
    void UnLock() override;
    void SetConnectionState(CORVANCONNECTIONSTATE state) override;
    void* Device() override;

    // --- The real parts
    VexaCore::VexaCameraDetails& Details() { return details_; }
    VexaCore::PreviewControl& Preview() { return preview_; }
    VexaCore::ExposureSettings& Settings() { return settings_; }
    VexaCore::SmartHandler<CORVANCONNECTIONSTATE>& State() { return state_; }
    CallJournal& Journal() { return *journal_; }

    // --- Slots (borrowed; null is handed out as null)
    // The thread that StartExposure and StopExposure reach; also fills the exposure-info slot.
    void SetExposureThread(VexaCore::IExposureThread* thread);
    void SetCameraDetails(VexaCore::IVexaCameraDetails* part) { detailsSlot_ = part; }
    void SetBlackLevelControl(VexaCore::IBlackLevelControl* part) { blackLevel_ = part; }
    void SetCameraControl(VexaCore::IVexaCameraControl* part) { cameraControl_ = part; }
    void SetCameraSpecificOptions(VexaCore::ICameraSpecificOptions* part) { options_ = part; }
    void SetColumnRepair(VexaCore::IColumnRepair* part) { columnRepair_ = part; }
    void SetEEPDevice(VexaCore::IEEPDevice* part) { eeprom_ = part; }
    void SetEEPDevice2(VexaCore::IEEPDevice2* part) { eeprom2_ = part; }
    void SetExposureInfo(VexaCore::IExposureInfo* part) { exposureInfo_ = part; }
    void SetExposureSettings(VexaCore::IExposureSettings* part) { settingsSlot_ = part; }
    void SetFilterWheel(VexaCore::IFilterWheel* part) { filterWheel_ = part; }
    void SetFirmwareUploader(VexaCore::IFirmwareUploader* part) { uploader_ = part; }
    void SetGainControl(VexaCore::IGainControl* part) { gain_ = part; }
    void SetGPIOControl(VexaCore::IGPIOControl* part) { gpio_ = part; }
    void SetGuidingControl(VexaCore::IGuidingControl* part) { guiding_ = part; }
    void SetHotPixelRemover(VexaCore::IHotPixelRemover* part) { hotPixels_ = part; }
    void SetLensControl(VexaCore::ILensControl* part) { lens_ = part; }
    void SetOverlappedExposureControl(VexaCore::IOverlappedExposureControl* part)
    {
        overlapped_ = part;
    }
    void SetPostProcessor(VexaCore::IPostProcessor* part) { postProcessor_ = part; }
    void SetPrechargeMonitor(VexaCore::IPrechargeMonitor* part) { precharge_ = part; }
    void SetPreviewControl(VexaCore::IPreviewControl* part) { previewSlot_ = part; }
    void SetShutterControl(VexaCore::IShutterControl* part) { shutter_ = part; }
    void SetTemperatureControl(VexaCore::ITemperatureControl* part) { temperature_ = part; }
    void SetVoltageMonitor(VexaCore::IVoltageMonitor* part) { voltage_ = part; }
    void SetWindowMessage(VexaCore::IWindowMessage* part) { windowMessage_ = part; }

    // --- Script and counts
    Answers answers;
    VexaCore::FastModeCallback FastCallback() const { return fastCallback_.load(); }
    int ShutdownCount() const { return shutdowns_.load(); }
    int SuspendCount() const { return suspends_.load(); }
    int ResumeCount() const { return resumes_.load(); }
    int LockCount() const { return locks_.load(); }
    int UnlockCount() const { return unlocks_.load(); }
    // The camera lock itself (recursive), for tests that hold it from another thread.
    VexaCore::VexaLock& CameraLock() { return lock_; }

private:
    void Record(const char* op, std::vector<int64_t> ints = {});

    std::unique_ptr<CallJournal> ownJournal_;
    CallJournal* journal_;
    std::string label_;

    VexaCore::VexaCameraDetails details_;
    VexaCore::PreviewControl preview_;
    VexaCore::ExposureSettings settings_;
    VexaCore::SmartHandler<CORVANCONNECTIONSTATE> state_;
    VexaCore::VexaLock lock_;
    // The null objects whose process-wide instances are the library's own.
    VexaCore::TemperatureControlEmpty noTemperature_;
    VexaCore::VoltageMonitorEmpty noVoltage_;
    VexaCore::PrechargeMonitorEmpty noPrecharge_;

    VexaCore::IExposureThread* thread_ = nullptr;
    VexaCore::IVexaCameraDetails* detailsSlot_;
    VexaCore::IBlackLevelControl* blackLevel_;
    VexaCore::IVexaCameraControl* cameraControl_ = nullptr;
    VexaCore::ICameraSpecificOptions* options_ = nullptr;
    VexaCore::IColumnRepair* columnRepair_ = nullptr;
    VexaCore::IEEPDevice* eeprom_;
    VexaCore::IEEPDevice2* eeprom2_;
    VexaCore::IExposureInfo* exposureInfo_ = nullptr;
    VexaCore::IExposureSettings* settingsSlot_;
    VexaCore::IFilterWheel* filterWheel_;
    VexaCore::IFirmwareUploader* uploader_;
    VexaCore::IGainControl* gain_;
    VexaCore::IGPIOControl* gpio_;
    VexaCore::IGuidingControl* guiding_;
    VexaCore::IHotPixelRemover* hotPixels_ = nullptr;
    VexaCore::ILensControl* lens_;
    VexaCore::IOverlappedExposureControl* overlapped_ = nullptr;
    VexaCore::IPostProcessor* postProcessor_ = nullptr;
    VexaCore::IPrechargeMonitor* precharge_;
    VexaCore::IPreviewControl* previewSlot_;
    VexaCore::IShutterControl* shutter_;
    VexaCore::ITemperatureControl* temperature_;
    VexaCore::IVoltageMonitor* voltage_;
    VexaCore::IWindowMessage* windowMessage_ = nullptr;

    std::atomic<VexaCore::FastModeCallback> fastCallback_{nullptr};
    std::atomic<int> shutdowns_{0};
    std::atomic<int> suspends_{0};
    std::atomic<int> resumes_{0};
    std::atomic<int> locks_{0};
    std::atomic<int> unlocks_{0};
};

}   // namespace VexaTest
