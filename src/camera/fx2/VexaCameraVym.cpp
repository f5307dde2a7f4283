/*
 * Runs a camera whose controller takes prefixed commands over I2C and answers over the parallel
 * bus. The constructor installs the sender, reader, black level and preview first, because StartUp
 * already talks through them. StartUp then goes through an echo handshake, the information block,
 * the application start and the identity reply, all read from one stream in a fixed order. If it
 * succeeds, the remaining parts are built over the details it filled, and the exposure thread
 * starts last.
 */
#include "camera/fx2/VexaCameraVym.h"

#include "camera/control/VexaCameraControlStandard.h"
#include "camera/controls/blacklevel/BlackLevelControlStandard.h"
#include "camera/controls/cooling/TemperatureControlVym.h"
#include "camera/controls/gpio/GPIOControlStandard.h"
#include "camera/controls/guiding/GuidingControlStandard.h"
#include "camera/controls/preview/PreviewControl.h"
#include "camera/fx2/VymEchoHandshake.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "device/VexaCameraType.h"
#include "device/fx2/CommandSenderStandard.h"
#include "device/fx2/CommandSetterStandard.h"
#include "device/fx2/DeviceReaderStandard.h"
#include "device/usb/ILibUSBDevice.h"
#include "exposure/fixups/PostProcessor.h"
#include "exposure/fx2/ExposureControlStandard.h"

namespace VexaCore {

namespace {
// A plain array without a closing NUL, so sizeof gives exactly the three prefix bytes.
const unsigned char VymPrefix[] = {'V', 'y', 'm'};

constexpr int EchoCommand = 0x11;
constexpr int ResetCommand = 0xFD;
constexpr int InformationCommand = 0x0A;
constexpr int ControllerAddress = 0x40;

constexpr int ResetPasses = 5;
// Applies to each read of a reset pass, so the five passes together allow up to five minutes of
// waiting.
constexpr int SlowI2CTimeoutMs = 60000;
constexpr int TextSize = 100;
// The camera's fixed start offsets: the block's size counts them, and the control moves each
// exposure window by them.
constexpr int XStartOffset = 1;
constexpr int YStartOffset = 1;
}   // namespace

VexaCameraVym::VexaCameraVym(void* handle, ILibUSBDevice* device)
    : VexaCameraFX2Base(handle, device)
{
    DebugHelper::App()->WriteLine("VexaCameraVym");

    auto* setter = new CommandSetterStandard(VymPrefix, sizeof VymPrefix);
    InstallCommandSender(setter, new CommandSenderStandard(setter, this, &I2C(), &Fx2()));
    InstallDeviceReader(new DeviceReaderStandard(Sender(), this, &Par()));
    auto* blackLevel = new BlackLevelControlStandard();
    // Kept besides the installed part because ReadInformationBlock switches its adjustment off.
    blackLevel_ = blackLevel;
    InstallBlackLevelControl(blackLevel);
    InstallPreviewControl(new PreviewControl());

    // A failed start leaves IsInit false with only the parts above installed; the destructor still
    // tears those down.
    if (!StartUp())
        return;
    // The product ID decides two things: a camera with the heater ID gets no bus recovery, and
    // BuildParts tells its temperature control about the heater.
    recoveryAllowed_ = LibUSBDevice()->PID() != HeaterProductID;
    BuildParts();
    ReadColourBlock();
    SetIsInit(true);
}

VexaCameraVym::~VexaCameraVym()
{
    Teardown();
}

bool VexaCameraVym::StartUp()
{
    SetFixedDetails();

    PreparePorts();

    Par().Init(1);
    Par().InitUsingArray(ParModeInitDataType::Init);
    Par().SetTimeout(200);
    ThreadSleeper::SleepMS(200);

    // The handshake runs with the short 200 ms time-out, so that unanswered probes pass quickly;
    // both ways out of it set 2000 ms.
    if (!EchoHandshake()) {
        Par().SetTimeout(2000);
        return false;
    }

    Par().SetTimeout(2000);
    ThreadSleeper::SleepMS(200);
    Sender()->SendCommand(InformationCommand);
    // Gives the controller a second to prepare the block before the first byte is read.
    ThreadSleeper::SleepMS(1000);
    if (!ReadInformationBlock())
        return false;
    if (!StartApplicationOnBus("VexaCameraVym - AppInit Timeout"))
        return false;
    unsigned char reply[IdentityReplyLength] = {};
    // A missing reply does not stop the start-up: flags and serial are then 0. A reply of 01 00 00
    // 00 34 12 gives flags 1 and serial 0x1234, which is 4660.
    ReadIdentityReply(reply);
    ApplyIdentityReply(reply);
    return true;
}

void VexaCameraVym::SetFixedDetails()
{
    VexaCameraDetails& details = Details();
    details.SetCanDoContinuousExposures(false);
    details.SetCanSwitchAmplifier(true);
    details.SetEnableAmpBeforeLongExposure(true);
    details.SetDisableAmpAfterClearCCD(false);
    details.SetDisableAmpAfterExposure(true);
    details.SetCanAbortExposureBeforeDownload(false);
    details.SetClearVRegBeforeDownload(ClearVRegMode::LongExposures);
    details.SetClearVRegMS(2000);
    details.SetExposureTimeoutAdjustment(0);
    details.SetCameraTimedExposureLimit(2.4f);
    details.SetHas8BitMode(false);
    details.SetHasGuidePort(false);
    details.SetHasGPIO(false);
    details.SetHasFilterWheel(false);
    details.SetHasShutter(false);
}

// --- Echo handshake ---

int VexaCameraVym::Probe(int index)
{
    // The index picks a byte and its answer from the same place in both tables, so the tables must
    // stay in step and the index below Probes.
    return EchoProbe(EchoCommand, VymEchoHandshake::ProbeBytes[index],
                     VymEchoHandshake::Answers[index]);
}

// A controller that answers the first probe is not reset. Otherwise the reset passes come first,
// and then each remaining probe is tried once until one matches; silence and a wrong answer count
// alike as a miss.
bool VexaCameraVym::EchoHandshake()
{
    if (Probe(0) == 1)
        return true;
    for (int pass = 0; pass < ResetPasses; ++pass) {
        Sender()->SendCommand(ResetCommand);
        ThreadSleeper::SleepMS(20);
        unsigned char ignored = 0;
        // Neither the byte nor the result matters here; the loop makes all its passes in any case.
        I2C().ReadByte(ControllerAddress, &ignored, SlowI2CTimeoutMs);
    }
    for (int index = 1; index < VymEchoHandshake::Probes; ++index)
        if (Probe(index) == 1)
            return true;
    return false;
}

// --- Information block ---

bool VexaCameraVym::ReadText(char* text, int size)
{
    // Read to the NUL, so that the values after the text stay in step; keep what fits.
    int kept = 0;
    // The NUL counts towards TextLimit, so a text that has not ended within that many bytes fails
    // the block.
    for (int i = 0; i < TextLimit; ++i) {
        unsigned char c = 0;
        if (Reader()->GetResponse(&c, 1) != 1)
            return false;
        if (c == 0) {
            text[kept] = '\0';
            return true;
        }
        // Leaves room for the NUL: with a size of 100, 99 characters are kept and the others are
        // read but dropped.
        if (kept < size - 1)
            text[kept++] = static_cast<char>(c);
    }
    DebugHelper::App()->WriteLine("VexaCameraVym - Text Too Long");
    return false;
}

bool VexaCameraVym::ReadInformationBlock()
{
    VexaCameraDetails& details = Details();
    int protocol = 0;
    char description[TextSize] = {};
    char manufacturer[TextSize] = {};
    int capabilities = 0;
    // The order of the calls is the order of the fields in the stream, and || stops at the first
    // failure. Swapping two calls would assign the wrong bytes to each.
    if (!ReadAnswerWord(&protocol) || !ReadText(description, TextSize) ||
        !ReadText(manufacturer, TextSize) || !ReadAnswerWord(&capabilities))
        return false;
    details.SetProtocol(protocol);
    details.SetDescription(description);
    details.SetManufacturer(manufacturer);
    ApplyCommonCapabilities(capabilities);
    details.SetHasFIFO((capabilities & 0x01) != 0);

    Settings().SetInDarkMode(false);
    Settings().SetIsContinuousExposure(false);
    blackLevel_->SetAllowAdjustment(false);

    int width = 0;
    int height = 0;
    int xPixel = 0;
    int yPixel = 0;
    int xBinMax = 0;
    int yBinMax = 0;
    int unused = 0;
    if (!ReadAnswerWord(&width) || !ReadAnswerWord(&height))
        return false;
    // The reported size includes the start offsets: a width of 1393 gives 1392 usable columns.
    details.SetWidthAndHeight(width - XStartOffset, height - YStartOffset);
    Settings().ResetSubframe();
    if (!ReadAnswerWord(&xPixel) || !ReadAnswerWord(&yPixel))
        return false;
    // Sent in hundredths, so 740 becomes 7.4.
    details.SetXPixelSize(static_cast<float>(xPixel) / 100.0f);
    details.SetYPixelSize(static_cast<float>(yPixel) / 100.0f);
    if (!ReadAnswerWord(&xBinMax) || !ReadAnswerWord(&yBinMax))
        return false;
    Settings().SetMaxBinning(xBinMax, yBinMax);
    // The value is not used, but it has to be read: left on the bus, it would be taken for the
    // first answer to the application start.
    return ReadAnswerWord(&unused);
}

// --- Parts ---

void VexaCameraVym::BuildParts()
{
    ICameraIO* io = CameraIO();
    // Gets the same offsets that were taken off the size, so windows and reported size agree.
    auto* control =
        new VexaCameraControlStandard(&Details(), io, Sender(), &Fx2(), XStartOffset, YStartOffset);
    InstallCameraControl(control);
    InstallGPIOControl(new GPIOControlStandard(io, CommandDevice()));
    auto* guiding = new GuidingControlStandard(io, CommandDevice());
    InstallGuidingControl(guiding);
    InstallPostProcessor(new PostProcessor(VexaCameraType::CameraTypeVym, &Details()));
    InstallTemperatureControl(new TemperatureControlVym(io, Sender(), Reader(), &I2C(), &Par(),
                                                        LibUSBDevice()->PID() == HeaterProductID));
    // Borrows the camera control and the guiding control, which is why both are created before it.
    auto* exposure = new ExposureControlStandard(&Details(), control, CommandDevice(), &Fx2(),
                                                 &Par(), guiding, false);
    exposure->SetCameraIO(io);
    InstallExposureControl(exposure);
    // Stays last because it builds the thread over the installed parts and starts it at once.
    InstallStandardExposureThread();
}

// --- Recovery ---

bool VexaCameraVym::DoUSBRecoverFromError(bool /*force*/)
{
    DebugHelper::App()->WriteLine("*** USBRecoverFromError ***");
    // Reports success without touching the bus when the constructor ruled recovery out for this
    // product ID.
    if (!recoveryAllowed_) {
        DebugHelper::App()->WriteLine("*** USBRecoverFromError Not Allowed!! ***");
        return true;
    }
    DebugHelper::App()->WriteLine("*** VexaCameraVym::AttemptReconnect ***");
    // Sends the same mode as StartUp, then reads away what the broken transfer left behind.
    Par().Init(1);
    Par().InitUsingArray(ParModeInitDataType::Init);
    DrainParallel();
    return true;
}

}   // namespace VexaCore
