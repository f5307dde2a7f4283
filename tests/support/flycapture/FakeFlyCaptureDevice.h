#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "device/flycapture/IManageabeFlyCaptureDevice.h"
#include "support/devices/FakeScript.h"
#include "support/flycapture/FakeFlyCaptureImage.h"

namespace VexaTest {

// A FlyCapture device for the parts above it (the Ostra camera, its exposure control, the
// FlyCapture lister and manager). Every operation is journaled under its interface name.
//
// - State: serial and name (set at construction), present (true at first) and open (false at
//   first). Open answers the script's verdict and whether the camera is present; Close,
//   Suspend and Shutdown close; Suspend and Resume always answer true.
// - The camera operations (StartCapture to ReadRegister, except IsColour) answer false without
//   touching the error type while the device is closed, as IFlyCaptureDevice says. Open, they
//   hand out the error type of the script's answer (its result; 0 by default, 1 for FailNext)
//   and answer whether it is 0.
// - Registers: a map that WriteRegister fills when it succeeds and ReadRegister reads (0 for
//   an address never written).
// - IsColour answers the settable flag while open. Image() answers the fake image.
class FakeFlyCaptureDevice : public VexaCore::IManageabeFlyCaptureDevice
{
public:
    explicit FakeFlyCaptureDevice(int serial = 1000, CallJournal* journal = nullptr,
                                  std::string label = "FlyCapture");
    ~FakeFlyCaptureDevice() override = default;

    bool Open() override;
    bool Close() override;
    bool IsOpen() override;
    bool IsPresent() override;
    bool Suspend() override;
    bool Resume() override;
    const char* Name() override { return name_.c_str(); }
    int SerialNumber() override { return serial_; }
    bool StartCapture(int* error) override;
    bool StopCapture(int* error) override;
    bool DownloadImage(int* error) override;
    bool SetShutterInfo(bool unused1, bool unused2, float value, int* error) override;
    bool SetTriggerMode(bool on, unsigned mode, unsigned parameter, unsigned source,
                        int* error) override;
    bool SetConfigDropFrames(int timeout, bool flag, int* error) override;
    bool SetExposureModes(int xStart, int yStart, int width, int height, int xBin, int yBin,
                          int colourType, int* error) override;
    bool IsColour() override;
    bool RestoreFromMemoryChannel(unsigned channel, int* error) override;
    bool WriteRegister(unsigned address, unsigned value, bool broadcast, int* error) override;
    bool ReadRegister(unsigned address, unsigned* value, int* error) override;
    VexaCore::IFlyCaptureImage* Image() override;
    void Shutdown() override;

    // The non-virtual overloads without the error type stay visible.
    using VexaCore::IFlyCaptureDevice::DownloadImage;
    using VexaCore::IFlyCaptureDevice::ReadRegister;
    using VexaCore::IFlyCaptureDevice::RestoreFromMemoryChannel;
    using VexaCore::IFlyCaptureDevice::SetConfigDropFrames;
    using VexaCore::IFlyCaptureDevice::SetExposureModes;
    using VexaCore::IFlyCaptureDevice::SetShutterInfo;
    using VexaCore::IFlyCaptureDevice::SetTriggerMode;
    using VexaCore::IFlyCaptureDevice::StartCapture;
    using VexaCore::IFlyCaptureDevice::StopCapture;
    using VexaCore::IFlyCaptureDevice::WriteRegister;

    void SetName(std::string name) { name_ = std::move(name); }
    void SetPresent(bool on) { present_ = on; }
    void SetColour(bool on) { colour_ = on; }
    unsigned Register(unsigned address) const;
    void SetRegister(unsigned address, unsigned value);
    FakeFlyCaptureImage& FakeImage() { return image_; }
    FakeScript& Script() { return script_; }

private:
    // Journals op; for an open device hands out the scripted error type and answers whether
    // it is 0, for a closed one answers false and leaves error alone.
    bool CameraCall(const char* op, std::vector<int64_t> ints, int* error);

    FakeScript script_;
    int serial_;
    std::string name_;
    std::atomic<bool> present_{true};
    std::atomic<bool> open_{false};
    std::atomic<bool> colour_{false};
    mutable std::mutex mutex_;
    std::map<unsigned, unsigned> registers_;
    FakeFlyCaptureImage image_;
};

}   // namespace VexaTest
