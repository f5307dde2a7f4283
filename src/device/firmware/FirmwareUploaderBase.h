#pragma once

#include "VexaExport.h"
#include "core/events/EventHandler.h"
#include "device/firmware/IFirmwareUploader.h"

namespace VexaCore {

// What every uploader shares: the can-upload flag and the FirmwareUploaded event, raised after
// each attempt. A family implements DoUploadFirmware.
class VEXA_API FirmwareUploaderBase : public IFirmwareUploader
{
public:
    static constexpr int Success = 0;
    static constexpr int NoFunction = 5;
    static constexpr int Failed = 7;

    explicit FirmwareUploaderBase(bool canUpload);

    bool CanUploadFirmware() override;
    // DoUploadFirmware, then FirmwareUploaded, then its result. A null path counts as "".
    int UploadFirmware(const char* path) override;
    IEventHandler* FirmwareUploaded() override;

protected:
    virtual int DoUploadFirmware(const char* path) = 0;

private:
    bool canUpload_;
    EventHandler uploaded_;
};

} // namespace VexaCore
