#include "device/flycapture/FlyCaptureDevice.h"

#include <algorithm>
#include <utility>

#include "device/flycapture/FlyCaptureErrorToResult.h"
#include "platform/flycapture/BusManager.h"

namespace VexaCore {

using FlyCapture2::Error;
using FlyCapture2::ErrorType;
using FlyCapture2::PropertyType;

namespace {

// The trigger source that the family's exposures are triggered from.
constexpr unsigned kTriggerSource = 7;
// A colour camera's colour type.
constexpr int kColour = 2;

// The family's default property values, written by Resume.
struct PropertyDefault
{
    PropertyType type;
    unsigned valueA;
    bool onOffKnown;   // the frame rate is also switched off
    float absValue;
};

constexpr PropertyDefault kPropertyDefaults[] = {
    {PropertyType::FrameRate, 404, true, 10.0f},
    {PropertyType::AutoExposure, 184, false, -0.0614013671875f},
    {PropertyType::Gain, 188, false, 1.0f},
    {PropertyType::Brightness, 337, false, 2.0f},
    {PropertyType::Gamma, 1024, false, 1.0f},
};

// Runs call when the device is open and converts its error; a closed device answers false and
// leaves the caller's type alone.
template <class Call>
bool WhenOpen(const std::atomic<bool>& open, int* error, Call call)
{
    if (!open.load())
        return false;
    return FlyCaptureErrorToResult(call(), error);
}

} // namespace

FlyCaptureDevice::FlyCaptureDevice(const FlyCapture2::PGRGuid& guid,
                                   std::weak_ptr<FlyCapture2::BusManager> busManager,
                                   unsigned serial)
    : guid_(guid), busManager_(std::move(busManager)), serial_(serial)
{
}

FlyCaptureDevice::~FlyCaptureDevice()
{
    Close();
}

bool FlyCaptureDevice::Open()
{
    if (open_.load())
        return true;
    image_.SetCamera(&camera_);
    const bool connected = camera_.Connect(&guid_).IsOk();
    open_.store(connected);
    return connected;
}

bool FlyCaptureDevice::Close()
{
    if (!open_.load())
        return true;
    const Error error = camera_.Disconnect();
    open_.store(false);
    return error.IsOk();
}

bool FlyCaptureDevice::IsOpen()
{
    return open_.load() && camera_.IsConnected();
}

bool FlyCaptureDevice::IsPresent()
{
    const std::shared_ptr<FlyCapture2::BusManager> bus = busManager_.lock();
    if (!bus)
        return false;
    FlyCapture2::PGRGuid guid;
    return bus->GetCameraFromSerialNumber(serial_, &guid).IsOk();
}

bool FlyCaptureDevice::Suspend()
{
    camera_.RestoreFromMemoryChannel(0);
    camera_.StopCapture();
    Close();
    resumed_.store(false);
    return true;
}

bool FlyCaptureDevice::Resume()
{
    if (resumed_.load())
        return true;
    ApplyDefaults();
    resumed_.store(true);
    return true;
}

// The family's default settings. Every error is ignored: a camera that refuses one setting
// still gets the others.
void FlyCaptureDevice::ApplyDefaults()
{
    // The device's own camera, not the first on the bus: the registry has opened this device
    // with its identifier, and with two cameras the first camera's object must not be re-bound.
    camera_.Connect(&guid_);

    unsigned value = 0;
    camera_.ReadRegister(ResumeRegister, &value);
    camera_.WriteRegister(ResumeRegister, value & ~1u, false);

    FlyCapture2::TriggerMode trigger{};
    camera_.GetTriggerMode(&trigger);
    trigger.onOff = true;
    trigger.source = kTriggerSource;
    trigger.mode = 0;
    trigger.parameter = 0;
    camera_.SetTriggerMode(&trigger, false);

    for (const PropertyDefault& wanted : kPropertyDefaults) {
        FlyCapture2::Property property{};
        property.type = wanted.type;
        camera_.GetProperty(&property);
        property.valueA = wanted.valueA;
        property.valueB = 0;
        if (wanted.onOffKnown)
            property.onOff = false;
        property.autoManualMode = false;
        property.absControl = true;
        property.absValue = wanted.absValue;
        camera_.SetProperty(&property, false);
    }
}

bool FlyCaptureDevice::StartCapture(int* error)
{
    return WhenOpen(open_, error, [this] { return camera_.StartCapture(); });
}

bool FlyCaptureDevice::StopCapture(int* error)
{
    return WhenOpen(open_, error, [this] { return camera_.StopCapture(); });
}

bool FlyCaptureDevice::DownloadImage(int* error)
{
    if (!open_.load() || !image_.HasCamera())
        return false;
    return image_.UpdateImage(error);
}

bool FlyCaptureDevice::SetShutterInfo(bool, bool, float value, int* error)
{
    return WhenOpen(open_, error, [this, value] {
        FlyCapture2::Property shutter{};
        shutter.type = PropertyType::Shutter;
        // A record that could not be read is not written back with made-up fields.
        const Error read = camera_.GetProperty(&shutter);
        if (!read.IsOk())
            return read;
        shutter.autoManualMode = false;
        shutter.absControl = true;
        shutter.absValue = value;
        return camera_.SetProperty(&shutter, false);
    });
}

bool FlyCaptureDevice::SetTriggerMode(bool on, unsigned mode, unsigned parameter, unsigned source,
                                      int* error)
{
    return WhenOpen(open_, error, [&] {
        FlyCapture2::TriggerMode trigger{};
        const Error read = camera_.GetTriggerMode(&trigger);
        if (!read.IsOk())
            return read;
        trigger.onOff = on;
        trigger.mode = mode;
        trigger.parameter = parameter;
        trigger.source = source;
        return camera_.SetTriggerMode(&trigger, false);
    });
}

bool FlyCaptureDevice::SetConfigDropFrames(int timeout, bool flag, int* error)
{
    return WhenOpen(open_, error, [&] {
        FlyCapture2::FC2Config config{};
        const Error read = camera_.GetConfiguration(&config);
        if (!read.IsOk())
            return read;
        config.grabTimeout = timeout;
        config.grabMode = FlyCapture2::GrabMode::DropFrames;
        config.grabOption = flag;
        return camera_.SetConfiguration(&config);
    });
}

// Bins of 1 and 2 select the Format-7 mode: 0 unbinned, 1 binned by 2 both ways (a horizontal
// bin of 2 always bins vertically too), 2 binned by 2 vertically. Bins beyond 2 act as 2 and
// bins below 1 as 1. Only the unbinned image of a colour camera keeps its colour mosaic.
bool FlyCaptureDevice::SetExposureModes(int, int, int width, int height, int xBin, int yBin,
                                        int colourType, int* error)
{
    return WhenOpen(open_, error, [&] {
        const int x = std::clamp(xBin, 1, 2);
        int y = std::clamp(yBin, 1, 2);
        FlyCapture2::Mode mode = FlyCapture2::Mode::Mode0;
        if (x == 2) {
            y = 2;
            mode = FlyCapture2::Mode::Mode1;
        } else if (y == 2) {
            mode = FlyCapture2::Mode::Mode2;
        }
        const FlyCapture2::PixelFormat format =
            mode == FlyCapture2::Mode::Mode0 && colourType == kColour
            ? FlyCapture2::PixelFormat::Raw16
            : FlyCapture2::PixelFormat::Mono16;

        FlyCapture2::Format7Info info{};
        info.mode = mode;
        bool supported = false;
        camera_.GetFormat7Info(&info, &supported);

        FlyCapture2::Format7ImageSettings settings{};
        settings.mode = mode;
        settings.offsetX = 0;
        settings.offsetY = 0;
        settings.width = static_cast<unsigned>(std::max(width, 0) / x);
        settings.height = static_cast<unsigned>(std::max(height, 0) / y);
        settings.pixelFormat = format;
        bool valid = false;
        FlyCapture2::Format7PacketInfo packets{};
        const Error validated = camera_.ValidateFormat7Settings(&settings, &valid, &packets);

        // About a third of the recommended packet, rounded up to whole units. A camera that
        // names no unit gives no packet size to set.
        const unsigned unit = packets.unitBytesPerPacket;
        if (unit == 0)
            return validated.IsOk() ? Error(ErrorType::InvalidArgument) : validated;
        const unsigned packetSize = unit * ((packets.recommendedBytesPerPacket / unit) / 3 + 1);
        return camera_.SetFormat7Configuration(&settings, packetSize);
    });
}

bool FlyCaptureDevice::IsColour()
{
    if (!open_.load())
        return false;
    FlyCapture2::CameraInfo info{};
    if (!camera_.GetCameraInfo(&info).IsOk())
        return false;
    return info.isColorCamera;
}

bool FlyCaptureDevice::RestoreFromMemoryChannel(unsigned channel, int* error)
{
    return WhenOpen(open_, error, [&] { return camera_.RestoreFromMemoryChannel(channel); });
}

bool FlyCaptureDevice::WriteRegister(unsigned address, unsigned value, bool broadcast, int* error)
{
    return WhenOpen(open_, error, [&] { return camera_.WriteRegister(address, value, broadcast); });
}

bool FlyCaptureDevice::ReadRegister(unsigned address, unsigned* value, int* error)
{
    return WhenOpen(open_, error, [&] { return camera_.ReadRegister(address, value); });
}

void FlyCaptureDevice::Shutdown()
{
    Close();
}

} // namespace VexaCore
