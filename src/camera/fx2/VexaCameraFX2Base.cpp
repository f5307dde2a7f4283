/*
 * Starts the USB bridge and supplies the building blocks from which camera families assemble
 * themselves. The constructor claims the interface, loads the firmware and reads the identity;
 * when one of these steps fails, the start ends quietly with bridgeReady_ false. A family
 * constructor then picks the helpers it needs to prepare ports, identify the camera and install
 * parts, with the exposure thread after the parts it uses. Starting and stopping an exposure is
 * passed on to that thread. Multi-byte values are put together low byte first.
 */
#include "camera/fx2/VexaCameraFX2Base.h"

#include <cstring>
#include <vector>

#include "camera/controls/blacklevel/BlackLevelControlStandard.h"
#include "camera/controls/cooling/TemperatureControlSci.h"
#include "camera/controls/preview/PreviewControl.h"
#include "camera/controls/shutter/ShutterControlStandard.h"
#include "core/deferred/Task.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/diagnostics/MessageBoxHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "device/eeprom/EEPDevice.h"
#include "device/firmware/Fx2FirmwareImage.h"
#include "device/firmware/LoadFx2Firmware.h"
#include "device/fx2/ICommandSender.h"
#include "device/fx2/IDeviceReader.h"
#include "device/fx2/ISciCamDevice.h"
#include "device/usb/ILibUSBDevice.h"
#include "exposure/fixups/PostProcessor.h"
#include "exposure/fx2/ExposureControlSonySci.h"
#include "exposure/threads/ExposureThreadStandard.h"

namespace VexaCore {

namespace {
constexpr int EchoPauseMs = 50;
constexpr int EchoWrongAnswerReads = 10;
constexpr int FirmwareTries = 4;
constexpr int FirmwareRetryMs = 500;
constexpr int IdentityTries = 10;
constexpr int IdentityRetryMs = 100;
constexpr int IdentityLowAddress = 5;
constexpr int IdentityLowTimeoutMs = 2000;
constexpr int IdentityHighAddress = 8;
constexpr int SlowReadTimeoutMs = 60000;
constexpr int UnusedByteAddress = 10;
constexpr unsigned short BridgeI2CTimeoutMs = 5000;

constexpr int ColourBlockAddress = 1000;
constexpr int ColourBlockLength = 5;
constexpr unsigned char ColourSignature0 = 0x84;
constexpr unsigned char ColourSignature1 = 0xD9;
constexpr int ColourOffsetCodes = 4;

constexpr unsigned int DrainWords = 4096;
constexpr int AppInitReads = 64;
constexpr int AppInitPauseMs = 10;

constexpr int AppInitCommand = 0x2C;
constexpr int IdentityCommand = 0x3E;
constexpr int IdentityReads = 5;
constexpr int IdentityRetryPauseMs = 100;
}   // namespace

VexaCameraFX2Base::VexaCameraFX2Base(void* handle, ILibUSBDevice* device)
    : VexaCameraLibUSBBase(handle, device, false)
{
    StartBridge();
}

VexaCameraFX2Base::~VexaCameraFX2Base()
{
    // Brivo's destructor has already called Teardown when this one runs, so this can be the second
    // call.
    Teardown();
}

void VexaCameraFX2Base::StartBridge()
{
    // Cleared first so that every early return below leaves the bridge marked as not ready;
    // ProbeIdentity sets it once both identity reads succeed.
    bridgeReady_ = false;
    ILibUSBDevice* device = LibUSBDevice();
    if (!device->ClaimInterface(0) || !device->SetInterfaceAltSetting(0, 1))
        return;

    bool loaded = false;
    // Each failed try is followed by 500 ms, the last one too, so four failures cost 2 s in
    // pauses.
    for (int attempt = 0; attempt < FirmwareTries && !loaded; ++attempt) {
        loaded = LoadFx2Firmware(device, Fx2FirmwareImage::App());
        if (!loaded)
            ThreadSleeper::SleepMS(FirmwareRetryMs);
    }
    if (!loaded)
        return;
    ProbeIdentity();
}

void VexaCameraFX2Base::ProbeIdentity()
{
    identity_ = 0;
    IEEPDevice* eeprom = GetEEPDevice();
    // Only the first pair of bytes is retried, up to ten times. Once it has been read, this pass
    // is the last: if the second pair then fails, identity_ keeps just the low 16 bits and
    // bridgeReady_ stays false.
    for (int attempt = 0; attempt < IdentityTries; ++attempt) {
        unsigned char low[2] = {};
        if (!eeprom->ReadBytes(IdentityLowAddress, 2, low, IdentityLowTimeoutMs)) {
            DebugHelper::App()->WriteLine("\tInit Failed");
            ThreadSleeper::SleepMS(IdentityRetryMs);
            continue;
        }
        DebugHelper::App()->WriteLine("VexaDeviceLibUSB-Init - Read bytes OK");
        uint32_t value = static_cast<uint32_t>(low[0]) | static_cast<uint32_t>(low[1]) << 8;
        identity_ = static_cast<int32_t>(value);
        unsigned char high[2] = {};
        if (eeprom->ReadBytes(IdentityHighAddress, 2, high, SlowReadTimeoutMs)) {
            // Low bytes 0x34, 0x12 and high bytes 0x78, 0x56 give 0x56781234. The shifts are
            // unsigned because a top byte of 0x80 or more would reach the sign bit of an int.
            value |= static_cast<uint32_t>(high[0]) << 16 | static_cast<uint32_t>(high[1]) << 24;
            identity_ = static_cast<int32_t>(value);
            DebugHelper::App()->WriteLine("VexaDeviceLibUSB-Init - Read bytes OK 2 %d", identity_);
            unsigned char unused = 0;
            // The outcome of this read has no influence on bridgeReady_.
            eeprom->ReadBytes(UnusedByteAddress, 1, &unused, SlowReadTimeoutMs);
            I2C().SetTimeout(BridgeI2CTimeoutMs);
            eeprom->SetAddr(EEPDevice::DefaultAddress);
            bridgeReady_ = true;
        }
        return;
    }
}

bool VexaCameraFX2Base::StartExposure(float seconds)
{
    return StartOnExposureThread(seconds, false);
}

bool VexaCameraFX2Base::StartOverlappedExposure()
{
    // The true marks the start as overlapped; the exposure time is passed as 0.
    return StartOnExposureThread(0.0f, true);
}

bool VexaCameraFX2Base::StopExposure()
{
    return StopOnExposureThread();
}

void VexaCameraFX2Base::ReInitDevice()
{
    // Repeats the claim and alternate setting of StartBridge, but neither reloads the firmware nor
    // changes identity_ or bridgeReady_. A failed claim skips the setting and is not reported.
    if (LibUSBDevice()->ClaimInterface(0))
        LibUSBDevice()->SetInterfaceAltSetting(0, 1);
}

void VexaCameraFX2Base::ApplyCommonCapabilities(int bits)
{
    // As an example, 0x4C turns on the external trigger, preview and both overlap details. Brivo's
    // capability byte has another layout, where 0x04 means pre-charge in slow mode, so it must not
    // be passed here.
    VexaCameraDetails& details = Details();
    details.SetIsInterlaced((bits & 0x02) != 0);
    details.SetHasExternalTrigger((bits & 0x04) != 0);
    details.SetCanPreview((bits & 0x08) != 0);
    details.SetCanSubSample((bits & 0x10) != 0);
    details.SetCanOverlap((bits & 0x40) != 0);
    details.SetHasOverlapMode((bits & 0x40) != 0);
}

void VexaCameraFX2Base::PreparePorts()
{
    // In 0x9F bits 5 and 6 are clear and the others set; 0x80 then raises bit 7 alone. Brivo's
    // settle polls pin 6 after this.
    Fx2().SetPortDirection(0, 0x9F);
    Fx2().SetPort(0, 0x80);
    Fx2().SetTimeout(50);
    I2C().SetSpeed(0);
    ThreadSleeper::SleepMS(200);
}

void VexaCameraFX2Base::DrainParallel()
{
    // A word is two bytes, so 4096 words need 8192. The data is discarded, and the first read that
    // answers false ends the drain.
    std::vector<unsigned char> words(2 * DrainWords);
    while (Par().In(words.data(), DrainWords)) {
    }
}

bool VexaCameraFX2Base::WaitForAppInitDone(ISciCamDevice* channel)
{
    // Pauses 10 ms before each of 64 reads, so giving up takes at least 640 ms. A failed read or
    // another byte just leads to the next try, unlike StartApplicationOnBus, which stops at once.
    for (int i = 0; i < AppInitReads; ++i) {
        ThreadSleeper::SleepMS(AppInitPauseMs);
        unsigned char answer = 0;
        if (channel->Read(&answer, 1) && answer == 'I')
            return true;
    }
    return false;
}

void VexaCameraFX2Base::ShowAppInitFailedBox()
{
    MessageBoxHelper::App.ShowMessageBoxOK("Failed to get APPINIT completion status", "Corvan DLL",
                                           false);
}

void VexaCameraFX2Base::InstallChannelBlackLevel()
{
    auto* blackLevel = new BlackLevelControlStandard();
    InstallBlackLevelControl(blackLevel);
    blackLevel->SetBlackLevelOptimum(0);
    blackLevel->SetAllowAdjustment(false);
}

void VexaCameraFX2Base::InstallChannelFamilyTail(VexaCameraType type, ISciCamDevice* channel,
                                                 IManagableVexaCameraControl* control,
                                                 IGuidingControl* guiding)
{
    // The caller must have installed the control and guiding it passes: they are only handed to
    // the exposure control here, while the exposure thread fetches its own from the camera.
    ICameraIO* io = CameraIO();
    auto* post = new PostProcessor(type, &Details());
    InstallPostProcessor(post);
    post->SetPreChargeOffset(0);
    InstallPreviewControl(new PreviewControl());
    // HasShutter is read now and copied into the control, so the details must be filled in before
    // this call. The false means that setting the speed answers NoFunction and reading it gives
    // -1.
    InstallShutterControl(
        new ShutterControlStandard(io, CommandDevice(), Details().HasShutter(), false));
    InstallTemperatureControl(
        new TemperatureControlSci(io, channel, GetEEPDevice(), Details().HasWindowHeater()));
    const bool sciCam = type == VexaCameraType::CameraTypeSciCam;
    auto* exposure = new ExposureControlSonySci(&Details(), control, channel, &Spi(), &Fx2(),
                                                CommandDevice(), &Par(), sciCam, guiding, false);
    exposure->SetCameraIO(io);
    InstallExposureControl(exposure);
    InstallStandardExposureThread();
}

void VexaCameraFX2Base::InstallStandardExposureThread()
{
    // Fetches the parts from the camera at this moment, so they must be installed beforehand.
    InstallExposureThread(new ExposureThreadStandard(
        CameraIO(), &Details(), CameraControl(), &Settings(), ExposureControl(),
        GetGuidingControl(), GetPostProcessor(), &Par(), this));
}

int VexaCameraFX2Base::EchoProbe(int command, unsigned char probe, unsigned char expected)
{
    // Answers 1 for the expected byte, 0 when no byte came, and -1 for a wrong one, so a caller
    // can tell a silent camera from one that is out of step.
    Sender()->SendCommandByte(command, probe);
    Sender()->ClearBuffer();
    ThreadSleeper::SleepMS(EchoPauseMs);
    unsigned char answer = 0;
    int got = 0;
    Reader()->ReadUSB(&answer, 1, &got);
    if (got != 1)
        return 0;
    if (answer == expected)
        return 1;
    // A wrong byte may be the start of older output, so up to ten more are read away, stopping at
    // the first read that brings none.
    for (int i = 0; i < EchoWrongAnswerReads; ++i) {
        Reader()->ReadUSB(&answer, 1, &got);
        if (got != 1)
            break;
    }
    ThreadSleeper::SleepMS(EchoPauseMs);
    return -1;
}

bool VexaCameraFX2Base::ReadAnswerWord(int* value)
{
    // Anything but exactly two bytes leaves *value untouched. Bytes 0x34, 0x12 give 0x1234; the
    // result is never negative.
    unsigned char bytes[2] = {};
    if (Reader()->GetResponse(bytes, 2) != 2)
        return false;
    *value = bytes[0] | bytes[1] << 8;
    return true;
}

bool VexaCameraFX2Base::StartApplicationOnBus(const char* timeoutLine)
{
    Sender()->SendCommand(AppInitCommand);
    // 'I' ends the wait with success and 'W' asks for another read; a failed read or any other
    // byte ends it with false. The timeout line is written only when every read up to the limit
    // gave 'W'.
    for (int i = 0; i < AppInitReadLimit; ++i) {
        unsigned char word[2] = {};
        if (!Par().In(word, 1))
            return false;
        if (word[0] == 'I')
            return true;
        if (word[0] != 'W')
            return false;
    }
    DebugHelper::App()->WriteLine("%s", timeoutLine);
    return false;
}

void VexaCameraFX2Base::ReadIdentityReply(unsigned char* reply)
{
    Sender()->SendCommand(IdentityCommand);
    // Zeroed first so that five empty reads leave flags and serial number 0 and not stale bytes.
    // The caller's buffer must hold IdentityReplyLength bytes. A shorter reply is accepted as
    // well.
    std::memset(reply, 0, IdentityReplyLength);
    for (int i = 0; i < IdentityReads; ++i) {
        int got = 0;
        Reader()->ReadUSB(reply, IdentityReplyLength, &got);
        if (got > 0)
            return;
        ThreadSleeper::SleepMS(IdentityRetryPauseMs);
    }
}

int VexaCameraFX2Base::IdentitySerial(const unsigned char* reply)
{
    // The 16 bits are taken as signed: bytes 0x01, 0x80 form 0x8001 and give -32767.
    return static_cast<int>(static_cast<int16_t>(reply[4] | reply[5] << 8));
}

void VexaCameraFX2Base::ApplyIdentityReply(const unsigned char* reply)
{
    const uint32_t flags = static_cast<uint32_t>(reply[0]) | static_cast<uint32_t>(reply[1]) << 8 |
        static_cast<uint32_t>(reply[2]) << 16 | static_cast<uint32_t>(reply[3]) << 24;
    SetFlags(static_cast<int>(flags));
    Details().SetSerialNumber(IdentitySerial(reply));
}

void VexaCameraFX2Base::ReadColourBlock()
{
    // The true gives the task away for deletion. The result is dropped, because a camera without a
    // colour block simply keeps its present colour details.
    ICameraIO::PerformTask(
        CameraIO(), new Task<VexaCameraFX2Base, bool>(this, &VexaCameraFX2Base::DoReadColourBlock),
        true);
}

bool VexaCameraFX2Base::DoReadColourBlock()
{
    unsigned char block[ColourBlockLength] = {};
    if (!GetEEPDevice()->ReadBytes(ColourBlockAddress, ColourBlockLength, block, SlowReadTimeoutMs))
        return false;
    // Without the signature nothing has been written to the details yet, so they stay as they
    // were.
    if (block[0] != ColourSignature0 || block[1] != ColourSignature1)
        return false;

    VexaCameraDetails& details = Details();
    if (block[2] == 0) {
        details.SetColourType(CameraColourType::Monochrome);
        return true;
    }
    details.SetColourType(block[2] == 1 ? CameraColourType::Colour
                                        : CameraColourType::Undetermined);
    int x = 0;
    int y = 0;
    // A code of 0 to 3 names the Bayer cell's corner; anything else leaves the type undecided.
    auto applyOffsetCode = [&](unsigned char code) {
        if (details.GetColourType() != CameraColourType::Colour)
            return;
        if (code < ColourOffsetCodes) {
            // The upper bit is the column and the lower one the row: code 2 gives x 1, y 0, and
            // code 3 gives 1, 1.
            x = code >> 1;
            y = code & 1;
        } else {
            details.SetColourType(CameraColourType::Undetermined);
        }
    };
    applyOffsetCode(block[3]);
    details.SetXNormalOffset(x);
    details.SetYNormalOffset(y);
    // x and y still hold the normal offsets here. With codes 2 and 7 the preview offsets therefore
    // stay 1, 0 while the type becomes Undetermined; if the first code was already bad, this call
    // changes nothing and all offsets are 0.
    applyOffsetCode(block[4]);
    details.SetXPreviewOffset(x);
    details.SetYPreviewOffset(y);
    return true;
}

}   // namespace VexaCore
