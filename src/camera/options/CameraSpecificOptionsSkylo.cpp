/*
 * Forwards option calls to the remote service and keeps no list or values of its own. The device
 * is asked for its handle on each forwarded call, so a changed handle is used at once. Neither
 * pointer is checked, so both must be valid.
 */
#include "camera/options/CameraSpecificOptionsSkylo.h"

#include "remote/devices/ISkyloDevice.h"
#include "remote/wrapper/ISkyloWrapper.h"

namespace VexaCore {

CameraSpecificOptionsSkylo::CameraSpecificOptionsSkylo(ISkyloDevice* device, ISkyloWrapper* wrapper)
    : device_(device), wrapper_(wrapper)
{}

bool CameraSpecificOptionsSkylo::HasCameraSpecificOption(uint16_t id)
{
    return wrapper_->HasCameraSpecificOption(device_->GetHandle(), id);
}

int CameraSpecificOptionsSkylo::GetData(uint16_t id, uint8_t* buffer, int length, int& outLength)
{
    // Unlike the local tables, nothing clears outLength here first; it is left to the wrapper.
    return wrapper_->CameraSpecificOptionGetData(device_->GetHandle(), id, buffer, length,
                                                 outLength);
}

int CameraSpecificOptionsSkylo::SetData(uint16_t id, const uint8_t* buffer, int length)
{
    // The wrapper's signature takes a mutable block; it only reads it.
    return wrapper_->CameraSpecificOptionSetData(device_->GetHandle(), id,
                                                 const_cast<uint8_t*>(buffer), length);
}

bool CameraSpecificOptionsSkylo::GetOptionValue(uint16_t, bool&)
{
    // Callers must give the value a start of their own.
    return false;
}

}   // namespace VexaCore
