#pragma once

#include "VexaExport.h"
#include "core/events/IEventHandler.h"

namespace VexaCore {

// Uploads camera firmware from a file. Results: 0 success, 5 the camera has no firmware
// upload, 7 the upload failed (the firmware may then be partly erased or programmed; nothing is
// rolled back). Runs on the caller's thread under the camera lock; no lock of its own. Owned by
// the camera that made it.
class VEXA_API IFirmwareUploader
{
public:
    virtual ~IFirmwareUploader() = default;

    virtual bool CanUploadFirmware() = 0;
    virtual int UploadFirmware(const char* path) = 0;
    // Raised on the uploading thread after every attempt, whatever its result.
    virtual IEventHandler* FirmwareUploaded() = 0;
};

} // namespace VexaCore
