#include "remote/devices/SkyloDevice.h"

#include <atomic>

namespace VexaCore {

namespace {

std::atomic<int> liveDevices{0};

// The wrapper fills text whatever its answer; a refused text is kept as none at all. The last
// byte is forced to 0 all the same, so that no reader can run past the field.
void KeepText(bool answered, char* text)
{
    if (!answered)
        text[0] = '\0';
    text[ISkyloWrapper::TextCapacity - 1] = '\0';
}

}   // namespace

SkyloDevice::SkyloDevice(int index, ISkyloWrapper* wrapper) : index_(index), wrapper_(wrapper)
{
    ++liveDevices;
    KeepText(wrapper_->DeviceName(index_, name_), name_);
    KeepText(wrapper_->DeviceSerial(index_, serial_), serial_);
    // A result other than 0 is the service's refusal; its numbers are not the camera's.
    if (wrapper_->DeviceGetVIDPID(index_, &vid_, &pid_) != 0) {
        vid_ = 0;
        pid_ = 0;
    }
}

SkyloDevice::~SkyloDevice()
{
    --liveDevices;
}

int SkyloDevice::LiveCount()
{
    return liveDevices.load();
}

bool SkyloDevice::Open()
{
    if (handle_ != nullptr)
        return true;
    handle_ = wrapper_->Connect(index_);
    return handle_ != nullptr;
}

bool SkyloDevice::Close()
{
    if (handle_ == nullptr)
        return true;
    const bool closed = wrapper_->Disconnect(handle_);
    handle_ = nullptr;
    return closed;
}

bool SkyloDevice::IsOpen()
{
    return handle_ != nullptr && wrapper_->IsConnected(handle_);
}

}   // namespace VexaCore
