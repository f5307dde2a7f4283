/*
 * Wraps a family's upload so that the event fires after failure as well as success, before the
 * caller has the result in hand.
 */
#include "device/firmware/FirmwareUploaderBase.h"

namespace VexaCore {

FirmwareUploaderBase::FirmwareUploaderBase(bool canUpload) : canUpload_(canUpload)
{
}

bool FirmwareUploaderBase::CanUploadFirmware()
{
    return canUpload_;
}

int FirmwareUploaderBase::UploadFirmware(const char* path)
{
    int result = DoUploadFirmware(path != nullptr ? path : "");
    uploaded_.Fire();
    return result;
}

IEventHandler* FirmwareUploaderBase::FirmwareUploaded()
{
    return &uploaded_;
}

} // namespace VexaCore
