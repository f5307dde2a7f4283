/*
 * Runs a FlyCapture camera from identity check to teardown. The constructor checks the identity
 * leaf first and, only when it passes, fills the details and settings and installs the parts,
 * which share the device, the details and the camera control. Starts and stops are handed to the
 * exposure thread through the base class. Resuming marks the exposure control for reconfiguration
 * and then runs short exposures through that same start path.
 */
#include "camera/other/VexaCameraOstra.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "camera/control/VexaCameraControlOstra.h"
#include "camera/controls/blacklevel/BlackLevelControlStandard.h"
#include "camera/controls/preview/PreviewControl.h"
#include "camera/other/OstraIdentitySettings.h"
#include "core/threading/ThreadSleeper.h"
#include "device/flycapture/IFlyCaptureDevice.h"
#include "device/fx2/ParDeviceEmpty.h"
#include "exposure/flycapture/ExposureControlOstra.h"
#include "exposure/threads/ExposureThreadStandard.h"

namespace VexaCore {

std::atomic<uint16_t> OstraIdentitySettings::Key{OstraIdentitySettings::DefaultKey};
std::atomic<uint16_t> OstraIdentitySettings::Expected{OstraIdentitySettings::DefaultExpected};

namespace {

// Four hexadecimal digits at text; false when any is not one.
bool ParseHex4(const char* text, unsigned* value)
{
    // Builds the number digit by digit: "01aF" goes 0, 1, 26, 431. The caller's value is written
    // only after all four digits pass.
    unsigned result = 0;
    for (int i = 0; i < 4; ++i) {
        // The character functions need a non-negative argument, and a plain char above 0x7F may be
        // negative.
        const auto c = static_cast<unsigned char>(text[i]);
        if (!std::isxdigit(c))
            return false;
        result = result * 16 +
            static_cast<unsigned>(std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    *value = result;
    return true;
}

}   // namespace

VexaCameraOstra::VexaCameraOstra(void* handle, IFlyCaptureDevice* device)
    : VexaCameraBase(handle, nullptr), device_(device)
{
    SetFlags(5);
    (void)device_->WriteRegister(0x1A14, 0, false);
    // Leaving here keeps exposureControl_ null and skips SetIsInit, so DoResume has to allow for a
    // missing control.
    if (!CheckCameraIdentity())
        return;
    (void)device_->RestoreFromMemoryChannel(0);

    VexaCameraDetails& details = Details();
    details.SetColourType(device_->IsColour() ? CameraColourType::Colour
                                              : CameraColourType::Monochrome);
    details.SetSerialNumber("6666");
    details.SetDescription("Vexa Ostra");
    details.SetManufacturer("Vexa");
    details.SetXNormalOffset(1);
    details.SetYNormalOffset(0);
    details.SetXPreviewOffset(1);
    details.SetYPreviewOffset(0);
    details.SetWidthAndHeight(1296, 964);
    details.SetXPixelSize(3.75f);
    details.SetYPixelSize(3.75f);
    details.SetHas8BitMode(true);
    details.SetHasShutter(false);
    details.SetCanOverlap(false);
    details.SetIsInterlaced(false);
    details.SetHasFIFO(false);
    details.SetHasOverlapMode(false);
    details.SetHasExternalTrigger(false);
    details.SetCanSubSample(false);
    details.SetCanPreview(false);
    // Host-timed: the standard thread waits the exposure out and then reads the frame.
    details.SetCameraTimedExposureLimit(0.0f);

    ExposureSettings& settings = Settings();
    (void)settings.SetInDarkMode(false);
    settings.SetMaxBinning(2, 2);
    settings.SetBinning(1, 1);
    (void)settings.SetSubFrame(0, 0, 1296, 964);

    InstallBlackLevelControl(new BlackLevelControlStandard());
    InstallPreviewControl(new PreviewControl());
    auto* cameraControl = new VexaCameraControlOstra(&details, CameraIO(), device_,
                                                     VexaCameraControlOstra::TriggerRegister);
    InstallCameraControl(cameraControl);
    // The member is a plain pointer kept for DoResume; ownership goes to the base with the
    // install.
    exposureControl_ = new ExposureControlOstra(device_, &details, cameraControl, TriggerRegister);
    InstallExposureControl(exposureControl_);
    IParDevice* par = OwnObject(new ParDeviceEmpty());
    InstallExposureThread(new ExposureThreadStandard(CameraIO(), &details, cameraControl, &settings,
                                                     exposureControl_, nullptr, nullptr, par,
                                                     this));
    (void)device_->Resume();
    SetIsInit(true);
}

VexaCameraOstra::~VexaCameraOstra()
{
    // Called here because, once the base destructor runs, virtual calls no longer reach this
    // class's DoShutdown.
    Teardown();
}

bool VexaCameraOstra::StartExposure(float seconds)
{
    return StartOnExposureThread(seconds, false);
}

bool VexaCameraOstra::StartOverlappedExposure()
{
    return StartOnExposureThread(0.0f, true);
}

bool VexaCameraOstra::StopExposure()
{
    return StopOnExposureThread();
}

void VexaCameraOstra::DoShutdown()
{
    (void)device_->Close();
}

void VexaCameraOstra::DoResume()
{
    if (exposureControl_ != nullptr)
        exposureControl_->MarkForReconfiguration();
    // With no image arriving, one pass sleeps 100 + 50 x 100 = 5100 ms, so the two can hold the
    // caller for over 10 seconds.
    for (int pass = 0; pass < 2; ++pass) {
        (void)StartExposure(0.001f);
        ThreadSleeper::SleepMS(100);
        IExposureInfo* info = GetExposureInfo();
        for (int ask = 0; ask < 50; ++ask) {
            if (info == nullptr || info->GetIsImageReady())
                break;
            ThreadSleeper::SleepMS(100);
        }
    }
}

bool VexaCameraOstra::CheckCameraIdentity()
{
    unsigned entry = 0;
    if (!device_->ReadRegister(IdentityEntryAddress, &entry))
        return false;
    // The offset counts 32-bit words: an entry whose low 24 bits are 3 puts the leaf 12 bytes on,
    // at 0xFF100434.
    const unsigned leaf = IdentityEntryAddress + 4u * (entry & 0xFFFFFFu);
    unsigned header = 0;
    if (!device_->ReadRegister(leaf, &header))
        return false;
    // A header of 0x00030000 gives length 3, hence two words after the header: eight characters,
    // the least that can pass. Length 0 clamps to no words.
    const int length = static_cast<int>((header >> 16) & 0xFFFu);
    // A longer leaf is read for its first words only: the check uses eight characters, and the
    // text buffer holds 64.
    const int words = std::clamp(length - 1, 0, MaxLeafWords);

    // At most 15 x 4 = 60 bytes are filled, so the zeros behind them always end the text for
    // strlen.
    char text[64] = {};
    unsigned word = 0;
    for (int i = 0; i < words; ++i) {
        unsigned value = 0;
        // A failed read keeps the previous word.
        if (device_->ReadRegister(leaf + 4u * static_cast<unsigned>(i + 1), &value))
            word = value;
        // The highest byte comes first: 0x41424344 becomes "ABCD".
        for (int b = 0; b < 4; ++b)
            text[4 * i + b] = static_cast<char>((word >> (24 - 8 * b)) & 0xFFu);
    }
    if (std::strlen(text) < 8)
        return false;
    unsigned a = 0;
    unsigned b = 0;
    if (!ParseHex4(text, &a) || !ParseHex4(text + 4, &b))
        return false;
    // For example, 0x1234 and 0x00FF with a key of 0x0F0F give 0x1DC4, which must equal Expected.
    return ((a ^ b ^ OstraIdentitySettings::Key.load()) & 0xFFFFu) ==
        OstraIdentitySettings::Expected.load();
}

}   // namespace VexaCore
