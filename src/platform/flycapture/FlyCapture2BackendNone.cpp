/*
 * Stands in as a backend on a bus with no cameras, so code written against IFlyCapture2Backend
 * runs without a camera SDK. The count call succeeds with zero, lookups and Connect answer
 * NotFound, and each call that needs a connected camera returns the shared kNoCamera. Session ids
 * are ignored, which is why OpenSession can give every caller the same one. The failing calls
 * leave their output arguments untouched, so a caller has to test the Error before reading a
 * result.
 */
#include "platform/flycapture/FlyCapture2BackendNone.h"

namespace VexaCore::FlyCapture2 {

// constinit makes the build fail if this object ever needs run-time initialisation; the
// current-backend pointer starts at its address and may be used during static initialisation.
constinit FlyCapture2BackendNone FlyCapture2BackendNone::App;

namespace {

constexpr Error kNoCamera{ErrorType::NotConnected};

} // namespace

// count is written without a check, so it must not be null.
Error FlyCapture2BackendNone::GetNumOfCameras(unsigned* count)
{
    *count = 0;
    return ErrorType::Ok;
}

Error FlyCapture2BackendNone::GetCameraSerialNumberFromIndex(unsigned, unsigned*)
{
    return ErrorType::NotFound;
}

Error FlyCapture2BackendNone::GetCameraFromIndex(unsigned, PGRGuid*)
{
    return ErrorType::NotFound;
}

Error FlyCapture2BackendNone::GetCameraFromSerialNumber(unsigned, PGRGuid*)
{
    return ErrorType::NotFound;
}

// A null guid, meaning the first camera, fails as well, since there is no first camera.
Error FlyCapture2BackendNone::Connect(SessionId, const PGRGuid*)
{
    return ErrorType::NotFound;
}

Error FlyCapture2BackendNone::Disconnect(SessionId)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::StartCapture(SessionId)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::StopCapture(SessionId)
{
    return kNoCamera;
}

// Returns at once rather than waiting for a frame, so a grab loop has to act on the error.
Error FlyCapture2BackendNone::RetrieveBuffer(SessionId, Image*)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::GetProperty(SessionId, Property*)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::SetProperty(SessionId, const Property*, bool)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::GetTriggerMode(SessionId, TriggerMode*)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::SetTriggerMode(SessionId, const TriggerMode*, bool)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::GetConfiguration(SessionId, FC2Config*)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::SetConfiguration(SessionId, const FC2Config*)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::GetCameraInfo(SessionId, CameraInfo*)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::RestoreFromMemoryChannel(SessionId, unsigned)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::WriteRegister(SessionId, unsigned, unsigned, bool)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::ReadRegister(SessionId, unsigned, unsigned*)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::GetFormat7Info(SessionId, Format7Info*, bool*)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::ValidateFormat7Settings(SessionId, const Format7ImageSettings*, bool*,
                                                      Format7PacketInfo*)
{
    return kNoCamera;
}

Error FlyCapture2BackendNone::SetFormat7Configuration(SessionId, const Format7ImageSettings*,
                                                      unsigned)
{
    return kNoCamera;
}

} // namespace VexaCore::FlyCapture2
