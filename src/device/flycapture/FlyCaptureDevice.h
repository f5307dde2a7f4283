#pragma once

#include <atomic>
#include <memory>

#include "VexaExport.h"
#include "device/flycapture/FlyCaptureImage.h"
#include "device/flycapture/IManageabeFlyCaptureDevice.h"
#include "platform/flycapture/Camera.h"
#include "platform/flycapture/PGRGuid.h"

namespace VexaCore {

namespace FlyCapture2 {
class BusManager;
}

// One FlyCapture camera (the Ostra family), reached through its own FlyCapture2 camera object
// and the identifier that the wrapper found for it on the bus. Closed at construction.
//
// Resume applies the family's defaults (see FlyCaptureDevice.cpp) once after each Suspend,
// always on the device's own camera: it connects with the device's identifier, so that with
// several cameras on the bus each device configures the camera it stands for.
//
// IsPresent asks the bus manager of the wrapper that made the device; once the wrapper has let
// that bus manager go (Shutdown) the device answers false and never reaches it.
//
// Owns its camera object, identifier and image; observes the bus manager. The open and resumed
// flags are atomic so that the facade's thread and the exposure thread may both read them.
class VEXA_API FlyCaptureDevice : public IManageabeFlyCaptureDevice
{
public:
    static constexpr const char* DisplayName = "Vexa Ostra";
    // The camera register whose bit 0 Resume clears.
    static constexpr unsigned ResumeRegister = 0x1048;

    FlyCaptureDevice(const FlyCapture2::PGRGuid& guid,
                     std::weak_ptr<FlyCapture2::BusManager> busManager, unsigned serial);
    // Closes the camera.
    ~FlyCaptureDevice() override;

    bool Open() override;
    bool Close() override;
    bool IsOpen() override;
    bool IsPresent() override;
    bool Suspend() override;
    bool Resume() override;
    const char* Name() override { return DisplayName; }
    int SerialNumber() override { return static_cast<int>(serial_); }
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
    IFlyCaptureImage* Image() override { return &image_; }
    void Shutdown() override;

    // The overloads without an error type.
    using IFlyCaptureDevice::DownloadImage;
    using IFlyCaptureDevice::ReadRegister;
    using IFlyCaptureDevice::RestoreFromMemoryChannel;
    using IFlyCaptureDevice::SetConfigDropFrames;
    using IFlyCaptureDevice::SetExposureModes;
    using IFlyCaptureDevice::SetShutterInfo;
    using IFlyCaptureDevice::SetTriggerMode;
    using IFlyCaptureDevice::StartCapture;
    using IFlyCaptureDevice::StopCapture;
    using IFlyCaptureDevice::WriteRegister;

    const FlyCapture2::PGRGuid& Guid() const { return guid_; }

private:
    void ApplyDefaults();

    FlyCapture2::Camera camera_;
    FlyCapture2::PGRGuid guid_;
    std::weak_ptr<FlyCapture2::BusManager> busManager_;
    FlyCaptureImage image_;
    unsigned serial_;
    std::atomic<bool> open_{false};
    std::atomic<bool> resumed_{false};
};

} // namespace VexaCore
