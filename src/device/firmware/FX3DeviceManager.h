#pragma once

#include "VexaExport.h"
#include "device/usb/ILibUSBDeviceListener.h"

namespace VexaCore {

class FX3ImageFile;

// Decides whether an FX3-class device still needs its boot image and loads it over endpoint 0.
// A device answers the 40-byte probe (vendor request 0x22) only when its firmware runs; a
// device that does not gets the boot image and then leaves the bus and comes back, running it,
// as a new device. Both HasFX3Firmware and AddDevice leave configuration 1 set and interface 0
// claimed on the (already open) device. The manager keeps no per-device state, only its two
// counters; it has no lock (its owner serialises its use). Copying copies all of it.
class VEXA_API FX3DeviceManager : public ILibUSBDeviceListener
{
public:
    // Boots with the image built into the library.
    FX3DeviceManager();
    // Boots with another "CY" image (borrowed: it must outlive the manager).
    FX3DeviceManager(const unsigned char* bootImage, int length);
    ~FX3DeviceManager() = default;
    FX3DeviceManager(const FX3DeviceManager&) = default;
    FX3DeviceManager& operator=(const FX3DeviceManager&) = default;

    // True exactly when the device is of the FX3 family and answered the probe in full.
    bool HasFX3Firmware(ILibUSBDevice* device);
    // Loads the boot image into an FX3 device that lacks firmware: true exactly when it was
    // loaded. The image's own validity is not consulted.
    bool AddDevice(ILibUSBDevice* device) override;
    // Nothing to forget: always false.
    bool RemoveDevice(ILibUSBDevice* device) override;

    // Kept (at most 255 characters) but not used: the boot always uses the built-in image.
    void SetFirmwareFile(const char* path);
    const char* FirmwareFile() const { return firmwareFile_; }
    int NmrFirmwareUploadAttempts() const { return uploadAttempts_; }
    int NmrFirmwareUploadSuccess() const { return uploadSuccesses_; }

private:
    // The probe steps: configuration 1, interface 0 and request 0x22. False when a step failed;
    // otherwise true with hasFirmware telling whether the probe answered 40 bytes.
    bool Probe(ILibUSBDevice* device, bool& hasFirmware);
    bool UploadFirmware(ILibUSBDevice* device);
    bool UploadFirmware(ILibUSBDevice* device, FX3ImageFile* image);

    char firmwareFile_[256] = "";
    unsigned char probe_[40] = {};
    int uploadAttempts_ = 0;
    int uploadSuccesses_ = 0;
    const unsigned char* bootImage_;
    int bootImageLength_;
};

} // namespace VexaCore
