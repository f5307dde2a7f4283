/*
 * Holds the start-up and exposure entry points shared by the FX3 cameras. A derived constructor
 * calls StartUp with its model and parts; this opens the USB device, configures the FPGA, reads
 * the details, installs the parts and finally creates the exposure thread. Exposure calls are then
 * passed to that thread. StartUp does not mark the camera as initialised: the derived class does
 * so after its own last step.
 */
#include "camera/fx3/VexaCameraFX3Base.h"

#include <cstdint>
#include <new>

#include "camera/controls/cooling/TemperatureControlFX3.h"
#include "camera/options/CameraSpecificOptionsBase.h"
#include "core/diagnostics/DebugHelper.h"
#include "device/eeprom/EEPDevice2FX3.h"
#include "device/firmware/FirmwareUploaderFX3.h"
#include "device/fx3/FX3Device.h"
#include "device/usb/FX3DebugSettings.h"
#include "device/usb/ILibUSBDevice.h"
#include "exposure/fx2/ExposureControlBase.h"
#include "exposure/fx3/ExposureThreadFX3.h"

namespace VexaCore {

namespace {
constexpr int VersionRequest = 0xC2;
constexpr int VersionBlockSize = 12;
constexpr uint16_t SerialValue = 0x12;
constexpr uint16_t UnusedValue = 0x13;
constexpr uint16_t ColourValue = 0x14;
constexpr int MaxBin = 8;

// The device to use: the one given, or a new FX3Device, which owned receives.
IFX3Device* ChooseDevice(ILibUSBDevice* device, IFX3Device* given,
                         std::unique_ptr<FX3Device>& owned)
{
    // With no device given, the new one belongs to the camera through owned.
    if (given == nullptr) {
        owned = std::make_unique<FX3Device>(device);
        return owned.get();
    }
    // A given FX3Device is adopted and will be deleted with the camera, so the caller must not
    // delete it. Any other implementation of the interface stays the caller's and must outlive its
    // use here.
    if (auto* concrete = dynamic_cast<FX3Device*>(given))
        owned.reset(concrete);
    return given;
}

uint16_t Word(const unsigned char* bytes, int index)
{
    // The index counts words, not bytes, and the low byte comes first: 0x34, 0x12 gives 0x1234.
    return static_cast<uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}
}   // namespace

// ChooseDevice fills ownedFx3_ while fx3_ is being initialised, so ownedFx3_ must be declared
// before fx3_. The power-up pointer is only stored, because it may point to a member of the
// derived class that is not built yet.
VexaCameraFX3Base::VexaCameraFX3Base(void* handle, ILibUSBDevice* device, IFX3FPGAPowerUp* powerUp,
                                     IFX3Device* fx3)
    : VexaCameraLibUSBBase(handle, device, true),
      fx3_(ChooseDevice(device, fx3, ownedFx3_)),
      fpga_(fx3_),
      powerUp_(powerUp)
{}

VexaCameraFX3Base::~VexaCameraFX3Base()
{
    // A derived class that borrows out its own members has already torn down in its destructor, so
    // this call must be harmless the second time.
    Teardown();
}

bool VexaCameraFX3Base::StartExposure(float seconds)
{
    return StartOnExposureThread(seconds, false);
}

bool VexaCameraFX3Base::StartOverlappedExposure()
{
    return StartOnExposureThread(0.0f, true);
}

bool VexaCameraFX3Base::StopExposure()
{
    return StopOnExposureThread();
}

bool VexaCameraFX3Base::StartFastOnThread(int milliseconds)
{
    // Cleared ahead of the thread check, so the flag is reset even when there is no thread and the
    // call fails.
    ExposureControlBase::KillDownloadThread.store(false);
    if (fx3Thread_ == nullptr)
        return false;
    ExposureSettings& settings = Settings();
    // The thread takes seconds: 250 milliseconds become 0.25. The last argument separates this
    // from an ordinary start.
    return fx3Thread_->StartExposure(&settings, static_cast<float>(milliseconds * 0.001),
                                     settings.GetIsAwaitingTrigger(), false, true);
}

bool VexaCameraFX3Base::SetFastCallbackOnThread(FastModeCallback callback)
{
    if (fx3Thread_ == nullptr)
        return false;
    fx3Thread_->SetFastCallback(callback);
    return true;
}

void VexaCameraFX3Base::InstallEEPROMParts()
{
    // The uploader works through the same EEPROM object that the camera installs, so that object
    // is made first.
    auto* eeprom = new EEPDevice2FX3(fx3_);
    InstallEEPDevice2(eeprom);
    InstallFirmwareUploader(new FirmwareUploaderFX3(eeprom));
}

// Call this from the body of the derived constructor, when the power-up object and the corrector
// exist. False means that the configuration failed or the image buffers could not be had; parts
// installed before that remain the camera's.
bool VexaCameraFX3Base::StartUp(const FX3CameraModel& model, FX3CameraParts parts)
{
    ILibUSBDevice* device = LibUSBDevice();
    device->Open();
    device->SetConfiguration(1);
    device->ClaimInterface(0);

    for (int i = 0; i < model.commandCount; ++i)
        fx3_->SendCommand(model.commands[i].code, model.commands[i].value);

    fpga_.SetPowerUp(powerUp_);
    fpga_.SetConfigInfo(model.bitstream, model.bitstreamLength);
    if (!fpga_.ConfigureFromInfo()) {
        if (model.configureFailedLine != nullptr)
            DebugHelper::App()->WriteLine("%s", model.configureFailedLine);
        return false;
    }

    LogVersionAndDebugInfo(model);
    ReadDetails(model);

    // A ready-made option set takes precedence, and makeOptions is then not called.
    if (!parts.options && parts.makeOptions)
        parts.options.reset(parts.makeOptions());
    if (parts.options) {
        InstallCameraSpecificOptions(parts.options.release());
        if (model.reloadLine != nullptr) {
            DebugHelper::App()->WriteLine("%s", model.reloadLine);
            // Only sets derived from CameraSpecificOptionsBase can reload the version; for others
            // the cast gives null and the step is skipped.
            auto* options = dynamic_cast<CameraSpecificOptionsBase*>(GetCameraSpecificOptions());
            if (options != nullptr)
                options->ReloadFPGAVersion();
        }
    }
    InstallEEPROMParts();
    if (model.cooler) {
        InstallTemperatureControl(new TemperatureControlFX3(CameraIO(), fx3_));
        if (model.setCooling)
            GetTemperatureControl()->SetCooling(model.coolingSetPoint);
    }
    // The plain pointer is taken first because release empties the unique_ptr. The camera owns the
    // policy before the thread is made, so it is not lost if that allocation fails.
    ExposureThreadFX3WaitTime* waitTime = parts.waitTime.get();
    OwnPart(parts.waitTime.release());

    // The largest models need hundreds of megabytes of image buffers; a camera constructor
    // never throws, so a refusal leaves the camera not initialised instead.
    ExposureThreadFX3* thread = nullptr;
    try {
        thread = new ExposureThreadFX3(GetHandle(), GetCameraDetails(), model.readoutWidth,
                                       model.readoutHeight, fx3_, &fpga_, powerUp_,
                                       GetCameraSpecificOptions(), parts.corrector, waitTime,
                                       GetHotPixelRemover(), false);
    } catch (const std::bad_alloc&) {
        DebugHelper::App()->WriteLine("ExposureThreadFX3: out of memory");
        return false;
    }
    InstallExposureThread(thread);
    // Kept beside the installed thread because the fast-mode calls need the concrete type.
    fx3Thread_ = thread;
    return true;
}

void VexaCameraFX3Base::LogVersionAndDebugInfo(const FX3CameraModel& model)
{
    unsigned char block[VersionBlockSize] = {};
    // The twelve bytes are six words, one for each %d in the model's format. A failed read only
    // drops the log line; the start-up goes on.
    const bool read = fx3_->VendorIn(VersionRequest, block, VersionBlockSize);
    if (read)
        DebugHelper::App()->WriteLine(model.versionFormat, Word(block, 0), Word(block, 1),
                                      Word(block, 2), Word(block, 3), Word(block, 4),
                                      Word(block, 5));
    // After a failed version read, AfterVersion gives no dump while Always still does.
    const bool dump = model.debugInfo == FX3CameraModel::DebugInfo::Always ||
        (model.debugInfo == FX3CameraModel::DebugInfo::AfterVersion && read);
    if (!dump)
        return;
    DebugHelper::App()->WriteLine("DebugInfo");
    int length = 0;
    // The device keeps a zero byte behind each block, so the text ends inside it.
    const unsigned char* info = fx3_->GetDebugInfo(length);
    DebugHelper::App()->WriteLine("%s", reinterpret_cast<const char*>(info));
}

void VexaCameraFX3Base::ReadDetails(const FX3CameraModel& model)
{
    uint16_t serial = 0;
    // A failed read counts as serial 0, whatever the call may have left in the variable.
    if (!fx3_->GetValue(SerialValue, serial))
        serial = 0;
    uint16_t unused = 0;
    fx3_->GetValue(UnusedValue, unused);
    uint16_t colour = 0;
    if (!fx3_->GetValue(ColourValue, colour))
        colour = 0;

    VexaCameraDetails& details = Details();
    details.SetWidthAndHeight(model.width, model.height);
    details.SetXPixelSize(model.xPixelSize);
    details.SetYPixelSize(model.yPixelSize);
    details.SetSerialNumber(static_cast<int>(serial));
    // Only the lowest bit decides: 3 means colour, 2 monochrome. A failed read was turned into 0
    // above and so gives monochrome, for which no offsets are set here.
    if ((colour & 1) != 0) {
        details.SetColourType(CameraColourType::Colour);
        details.SetXNormalOffset(1);
        details.SetYNormalOffset(0);
        details.SetXPreviewOffset(1);
        details.SetYPreviewOffset(0);
    } else {
        details.SetColourType(CameraColourType::Monochrome);
    }
    details.SetDescription(model.description);
    details.SetManufacturer("Vexa Cameras");
    details.SetCanPreview(false);
    // Comes after the width and height are stored, so that the subframe is not reset against an
    // old size.
    Settings().ResetSubframe();
    Settings().SetMaxBinning(MaxBin, MaxBin);
}

}   // namespace VexaCore
