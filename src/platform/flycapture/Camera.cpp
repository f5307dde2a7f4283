/*
 * Forwards camera operations to a backend, adding the session that identifies this object there.
 * The session is opened in the constructor and closed in the destructor, while Connect and
 * Disconnect work within it. Pointer arguments are checked here, except the guid of Connect, and
 * the backend's answers are returned unchanged. There is no lock in this layer, so concurrent
 * calls meet in the backend.
 */
#include "platform/flycapture/Camera.h"

namespace VexaCore::FlyCapture2 {

namespace {

constexpr Error kBadArgument{ErrorType::InvalidArgument};

} // namespace

// Members are initialized in the order of their declaration, so backend_ must stay declared before
// session_, which is opened through it.
Camera::Camera() : backend_(IFlyCapture2Backend::App()), session_(backend_->OpenSession())
{
}

Camera::~Camera()
{
    // Goes to the backend that opened the session, even if App() would answer another by now. No
    // other thread may still be inside a call on this object.
    backend_->CloseSession(session_);
}

Error Camera::Connect(const PGRGuid* guid)
{
    // A null guid is passed on, since here it is a valid choice and not an error.
    return backend_->Connect(session_, guid);
}

Error Camera::Disconnect()
{
    return backend_->Disconnect(session_);
}

bool Camera::IsConnected()
{
    return backend_->IsConnected(session_);
}

Error Camera::StartCapture()
{
    return backend_->StartCapture(session_);
}

Error Camera::StopCapture()
{
    return backend_->StopCapture(session_);
}

Error Camera::RetrieveBuffer(Image* image)
{
    if (image == nullptr)
        return kBadArgument;
    // May wait for a frame. No lock is held meanwhile, so a StopCapture or Disconnect from another
    // thread can reach the backend.
    return backend_->RetrieveBuffer(session_, image);
}

Error Camera::GetProperty(Property* property)
{
    if (property == nullptr)
        return kBadArgument;
    return backend_->GetProperty(session_, property);
}

Error Camera::SetProperty(const Property* property, bool broadcast)
{
    if (property == nullptr)
        return kBadArgument;
    return backend_->SetProperty(session_, property, broadcast);
}

Error Camera::GetTriggerMode(TriggerMode* mode)
{
    if (mode == nullptr)
        return kBadArgument;
    return backend_->GetTriggerMode(session_, mode);
}

Error Camera::SetTriggerMode(const TriggerMode* mode, bool broadcast)
{
    if (mode == nullptr)
        return kBadArgument;
    return backend_->SetTriggerMode(session_, mode, broadcast);
}

Error Camera::GetConfiguration(FC2Config* config)
{
    if (config == nullptr)
        return kBadArgument;
    return backend_->GetConfiguration(session_, config);
}

Error Camera::SetConfiguration(const FC2Config* config)
{
    if (config == nullptr)
        return kBadArgument;
    return backend_->SetConfiguration(session_, config);
}

Error Camera::GetCameraInfo(CameraInfo* info)
{
    if (info == nullptr)
        return kBadArgument;
    return backend_->GetCameraInfo(session_, info);
}

Error Camera::RestoreFromMemoryChannel(unsigned channel)
{
    return backend_->RestoreFromMemoryChannel(session_, channel);
}

Error Camera::WriteRegister(unsigned address, unsigned value, bool broadcast)
{
    return backend_->WriteRegister(session_, address, value, broadcast);
}

Error Camera::ReadRegister(unsigned address, unsigned* value)
{
    if (value == nullptr)
        return kBadArgument;
    return backend_->ReadRegister(session_, address, value);
}

Error Camera::GetFormat7Info(Format7Info* info, bool* supported)
{
    // Both outputs are required, even from a caller that only wants to know whether the mode is
    // supported.
    if (info == nullptr || supported == nullptr)
        return kBadArgument;
    return backend_->GetFormat7Info(session_, info, supported);
}

Error Camera::ValidateFormat7Settings(const Format7ImageSettings* settings, bool* valid,
                                      Format7PacketInfo* packetInfo)
{
    if (settings == nullptr || valid == nullptr || packetInfo == nullptr)
        return kBadArgument;
    return backend_->ValidateFormat7Settings(session_, settings, valid, packetInfo);
}

Error Camera::SetFormat7Configuration(const Format7ImageSettings* settings, unsigned packetSize)
{
    if (settings == nullptr)
        return kBadArgument;
    // packetSize goes through unchecked; ValidateFormat7Settings is the call that reports which
    // sizes fit the settings.
    return backend_->SetFormat7Configuration(session_, settings, packetSize);
}

} // namespace VexaCore::FlyCapture2
