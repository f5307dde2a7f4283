/*
 * Answers questions about the cameras on the bus by forwarding them to a backend fetched once, at
 * construction. Output pointers are checked here, so the backend gets no null ones; its answer is
 * returned unchanged.
 */
#include "platform/flycapture/BusManager.h"

#include "platform/flycapture/IFlyCapture2Backend.h"

namespace VexaCore::FlyCapture2 {

namespace {

constexpr Error kBadArgument{ErrorType::InvalidArgument};

} // namespace

// The pointer is borrowed: nothing here releases the backend, so it must outlive this object.
BusManager::BusManager() : backend_(IFlyCapture2Backend::App())
{
}

Error BusManager::GetNumOfCameras(unsigned* count)
{
    if (count == nullptr)
        return kBadArgument;
    return backend_->GetNumOfCameras(count);
}

Error BusManager::GetCameraSerialNumberFromIndex(unsigned index, unsigned* serial)
{
    if (serial == nullptr)
        return kBadArgument;
    return backend_->GetCameraSerialNumberFromIndex(index, serial);
}

Error BusManager::GetCameraFromIndex(unsigned index, PGRGuid* guid)
{
    if (guid == nullptr)
        return kBadArgument;
    return backend_->GetCameraFromIndex(index, guid);
}

Error BusManager::GetCameraFromSerialNumber(unsigned serial, PGRGuid* guid)
{
    if (guid == nullptr)
        return kBadArgument;
    return backend_->GetCameraFromSerialNumber(serial, guid);
}

} // namespace VexaCore::FlyCapture2
