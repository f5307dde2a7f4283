#pragma once

#include "VexaExport.h"
#include "device/firmware/IFirmwareUploader.h"

namespace VexaCore {

// The uploader of a camera without firmware upload: every attempt answers 5 and touches
// nothing, and still raises FirmwareUploaded. The process-wide instance is constant-initialised,
// so its event is made on first use and shared by every camera that uses App.
class VEXA_API FirmwareUploaderEmpty : public IFirmwareUploader
{
public:
    constexpr FirmwareUploaderEmpty() = default;

    bool CanUploadFirmware() override;
    int UploadFirmware(const char* path) override;
    IEventHandler* FirmwareUploaded() override;

    static FirmwareUploaderEmpty App;

protected:
    int DoUploadFirmware(const char* path);
};

} // namespace VexaCore
