/*
 * Brings up a camera that takes commands and gives answers over the parallel bus, then assembles
 * the parts that drive it. The command sender and reader go in first, because the handshake, the
 * information block and the later replies pass through them. The block leaves its flag word in
 * capabilities_; SetFixedDetails turns that into camera details, and BuildParts reads the details
 * to choose and configure parts, so these three steps must keep their order. A failed start-up
 * step returns before any part is built, and the camera stays not initialised.
 */
#include "camera/fx2/VexaCameraZelk.h"

#include <cstring>
#include <vector>

#include "camera/control/VexaCameraControlZelk.h"
#include "camera/controls/blacklevel/BlackLevelControlStandard.h"
#include "camera/controls/cooling/TemperatureControlZelk.h"
#include "camera/controls/filterwheel/FilterWheelZelk.h"
#include "camera/controls/gpio/GPIOControlStandard.h"
#include "camera/controls/guiding/GuidingControlStandard.h"
#include "camera/controls/lens/LensControlZelk.h"
#include "camera/controls/monitors/PrechargeMonitorZelk.h"
#include "camera/controls/monitors/VoltageMonitorZelk.h"
#include "camera/controls/preview/PreviewControl.h"
#include "camera/controls/shutter/ShutterControlStandard.h"
#include "camera/fx2/ZelkEchoHandshake.h"
#include "camera/fx2/ZelkModelNames.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "device/VexaCameraType.h"
#include "device/firmware/FirmwareUploaderZelk.h"
#include "device/fx2/CommandSenderZelk.h"
#include "device/fx2/CommandSetterZelk.h"
#include "device/fx2/DeviceReaderZelk.h"
#include "exposure/fixups/ColumnRepair.h"
#include "exposure/fixups/PostProcessor.h"
#include "exposure/fx2/ExposureControlZelk.h"
#include "exposure/overlap/OverlappedExposureControlZelk.h"

namespace VexaCore {

namespace {
constexpr int EchoCommand = 0x50;
constexpr int InformationCommand = 0x01;

constexpr int FlushReads = 32;
constexpr int FlushBytes = 1000000;
constexpr int TextSize = 100;
// The camera's fixed start offsets, which the block's size counts.
constexpr int XStartOffset = 1;
constexpr int YStartOffset = 1;
constexpr int ParallelModeIndex = 9;
}   // namespace

VexaCameraZelk::VexaCameraZelk(void* handle, ILibUSBDevice* device)
    : VexaCameraFX2Base(handle, device)
{
    DebugHelper::App()->WriteLine("VexaCameraZelk");

    // The setter is made first because the sender works through it, and the reader in turn takes
    // the installed sender. Both get this camera as their error handler, so recovery can already
    // be called during the handshake.
    auto* setter = new CommandSetterZelk();
    InstallCommandSender(setter, new CommandSenderZelk(setter, this, &Par()));
    InstallDeviceReader(new DeviceReaderZelk(Sender(), this, &Par()));

    if (!StartUp())
        return;
    SetFixedDetails();
    BuildParts();

    ReadColourBlock();
    FilterWheel()->StartUpdating();
    SetIsInit(true);
}

VexaCameraZelk::~VexaCameraZelk()
{
    // Done here rather than left to the base destructor, where a virtual call to the recovery hook
    // would no longer reach this class's version.
    Teardown();
}

bool VexaCameraZelk::StartUp()
{
    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("\tSetup 1");
    PreparePorts();

    log->WriteLine("\tSetup 2");
    unsigned char word[2] = {};
    // Throws away words left on the bus until a read returns false. A stale word would otherwise
    // be taken for the answer to the first probe.
    while (Par().In(word, 1)) {
    }

    log->WriteLine("\tSetup 3");
    // DoUSBRecoverFromError repeats these two time-outs and the parallel mode, so a change here
    // belongs there too.
    I2C().SetTimeout(100);
    Fx2().SetTimeout(1000);
    Par().Init(ParallelModeIndex);

    log->WriteLine("\tSetup 4");
    // A short time-out keeps unanswered probes cheap. It stays in force until the handshake fails
    // or the information block is read, and both raise it to 2000.
    Par().SetTimeout(200);
    ThreadSleeper::SleepMS(200);

    // The second round differs from the first: the bus has been drained and the time-out is now
    // 2000 instead of 200, which gives a slow controller more time. A second failure ends the
    // start-up.
    if (!EchoHandshake()) {
        DrainAfterFailedHandshake();
        if (!EchoHandshake())
            return false;
    }

    log->WriteLine("\tSetup 5");
    if (!ReadInformationBlock())
        return false;
    if (!StartApplicationOnBus("VexaCameraZelk - AppInit Timeout"))
        return false;

    unsigned char reply[IdentityReplyLength] = {};
    ReadIdentityReply(reply);
    ApplyIdentityReply(reply);
    return true;
}

// --- Echo handshake ---

int VexaCameraZelk::Probe(int index)
{
    // The index must lie between 0 and Probes - 1. Index 0, for example, sends command 0x50 with
    // 0x47 and expects 0xB8.
    return EchoProbe(EchoCommand, ZelkEchoHandshake::ProbeBytes[index],
                     ZelkEchoHandshake::Answers[index]);
}

bool VexaCameraZelk::EchoHandshake()
{
    // One right answer is enough. Silence and a wrong answer are treated alike: the next probe is
    // tried.
    for (int index = 0; index < ZelkEchoHandshake::Probes; ++index)
        if (Probe(index) == 1)
            return true;
    Par().SetTimeout(2000);
    return false;
}

void VexaCameraZelk::DrainAfterFailedHandshake()
{
    // A million bytes is too much to put on the stack, so the buffer lives on the heap.
    std::vector<unsigned char> buffer(FlushBytes);
    for (int i = 0; i < FlushReads; ++i) {
        int got = 0;
        Reader()->ReadUSB(buffer.data(), FlushBytes, &got);
        // A read that does not fill the buffer means nothing more is waiting. Because got restarts
        // at 0, a read that reports no bytes ends the loop as well. At most 32 full reads,
        // 32,000,000 bytes, are discarded.
        if (got < FlushBytes)
            break;
    }
}

// --- Information block ---

bool VexaCameraZelk::ReadText(char* text, int size)
{
    // Every character travels in the low byte of its own word. Read to the NUL, so that the
    // words after the text stay in step, and keep what fits.
    int kept = 0;
    // The limit counts the NUL too, so the longest accepted text has 255 characters.
    for (int i = 0; i < TextLimit; ++i) {
        unsigned char word[2] = {};
        if (Reader()->GetResponse(word, 2) != 2)
            return false;
        // There is room for the NUL because kept stops at size - 1; size must therefore be at
        // least 1.
        if (word[0] == 0) {
            text[kept] = '\0';
            return true;
        }
        // Characters that do not fit are read and dropped. With a size of 100, a text of 120
        // characters keeps the first 99, puts the NUL at index 99 and discards 21.
        if (kept < size - 1)
            text[kept++] = static_cast<char>(word[0]);
    }
    DebugHelper::App()->WriteLine("VexaCameraZelk - Text Too Long");
    return false;
}

// The fields have no tags, so they are known only by their order, and each must be read even if
// its value is not needed. A short answer stops the read at once; details stored up to then stay
// set, but the start-up fails.
bool VexaCameraZelk::ReadInformationBlock()
{
    const IVexaDebug* log = DebugHelper::App();
    Par().SetTimeout(2000);
    ThreadSleeper::SleepMS(200);

    // Only the serial is taken from this reply; the flags come with the second one.
    unsigned char reply[IdentityReplyLength] = {};
    ReadIdentityReply(reply);
    Details().SetSerialNumber(IdentitySerial(reply));

    Sender()->SendCommand(InformationCommand);
    Sender()->ClearBuffer();

    VexaCameraDetails& details = Details();
    unsigned char protocol[4] = {};
    if (Reader()->GetResponse(protocol, 4) != 4)
        return false;
    // Two words arrive low byte first, and only their low bytes count: the first word gives the
    // low part, the second the high part. Bytes 5, 0, 2, 0 give 2 * 256 + 5 = 517.
    details.SetProtocol(protocol[2] * 256 + protocol[0]);

    char description[TextSize] = {};
    if (!ReadText(description, TextSize))
        return false;
    details.SetDescription(description);
    log->WriteLine("Desc: %s", description);
    char manufacturer[TextSize] = {};
    if (!ReadText(manufacturer, TextSize))
        return false;
    details.SetManufacturer(manufacturer);
    log->WriteLine("Man: %s", manufacturer);

    if (!ReadAnswerWord(&capabilities_))
        return false;
    log->WriteLine("\tSetup 3");

    int width = 0;
    int height = 0;
    if (!ReadAnswerWord(&width) || !ReadAnswerWord(&height))
        return false;
    // The block counts the start offset in each direction, so a reported width of 1001 becomes
    // 1000. The subframe is reset once the new size is stored.
    details.SetWidthAndHeight(width - XStartOffset, height - YStartOffset);
    Settings().ResetSubframe();
    log->WriteLine("CameraSize: %d x %d", details.GetWidth(), details.GetHeight());

    int xPixel = 0;
    int yPixel = 0;
    if (!ReadAnswerWord(&xPixel) || !ReadAnswerWord(&yPixel))
        return false;
    // Pixel sizes come as whole hundredths: 645 becomes 6.45.
    details.SetXPixelSize(static_cast<float>(xPixel) / 100.0f);
    details.SetYPixelSize(static_cast<float>(yPixel) / 100.0f);
    int xBinMax = 0;
    int yBinMax = 0;
    if (!ReadAnswerWord(&xBinMax) || !ReadAnswerWord(&yBinMax))
        return false;
    Settings().SetMaxBinning(xBinMax, yBinMax);
    // Not used, but the block is whole only once it came.
    int spare = 0;
    return ReadAnswerWord(&spare);
}

// --- Details and parts ---

void VexaCameraZelk::SetFixedDetails()
{
    VexaCameraDetails& details = Details();
    const int bits = capabilities_;
    // Runs before the fixed values below, so that those win wherever both set the same detail.
    ApplyCommonCapabilities(bits);
    details.SetCanDoContinuousExposures(false);
    details.SetCanSwitchAmplifier(true);
    details.SetEnableAmpBeforeLongExposure(true);
    details.SetDisableAmpAfterClearCCD(false);
    details.SetDisableAmpAfterExposure(true);
    details.SetCanAbortExposureBeforeDownload(false);
    details.SetClearVRegBeforeDownload(ClearVRegMode::Never);
    details.SetClearVRegMS(0);
    details.SetExposureTimeoutAdjustment(0);
    details.SetCameraTimedExposureLimit(2.4f);
    details.SetHasFIFO((bits & 0x0001) != 0);
    // The family's sensors are never read interlaced, whatever the block says.
    details.SetIsInterlaced(false);
    details.SetHasShutter((bits & 0x0080) != 0);
    // This flag is inverted: a set bit means there is no guide port. A word of 0x1281 therefore
    // gives a FIFO, a shutter, GPIO and a filter wheel, and also a guide port because 0x0100 is
    // clear.
    details.SetHasGuidePort((bits & 0x0100) == 0);
    details.SetHasGPIO((bits & 0x0200) != 0);
    details.SetHasFilterWheel((bits & 0x1000) != 0);
    details.SetHas8BitMode(false);
    Settings().SetInDarkMode(false);
    Settings().SetIsContinuousExposure(false);
}

void VexaCameraZelk::BuildParts()
{
    ICameraIO* io = CameraIO();
    VexaCameraDetails& details = Details();
    ICommandDevice* commands = CommandDevice();
    // The stored description is terminated and bounded, so the comparisons stay inside it.
    const bool speedModel = std::strcmp(details.GetDescription(), ZelkSpeedShutterModel) == 0;
    const bool repairModel = std::strcmp(details.GetDescription(), ZelkColumnRepairModel) == 0;

    auto* shutter = new ShutterControlStandard(io, commands, details.HasShutter(), speedModel);
    InstallShutterControl(shutter);
    if (details.HasFilterWheel())
        InstallFilterWheel(new FilterWheelZelk(io, commands));
    // Must follow the wheel's installation, since the cooler is handed the wheel as it stands at
    // this moment.
    InstallTemperatureControl(new TemperatureControlZelk(io, commands, GetFilterWheel()));
    auto* blackLevel = new BlackLevelControlStandard();
    InstallBlackLevelControl(blackLevel);
    blackLevel->SetAllowAdjustment(false);
    // The repair list is read through the I/O lock: the cooler and the wheel already run.
    if (repairModel)
        InstallColumnRepair(new ColumnRepair(io, &details, GetEEPDevice()));
    InstallFirmwareUploader(new FirmwareUploaderZelk(&Par(), GetEEPDevice()));
    InstallGPIOControl(new GPIOControlStandard(io, commands));
    auto* guiding = new GuidingControlStandard(io, commands);
    InstallGuidingControl(guiding);
    InstallLensControl(new LensControlZelk(io, &Spi(), commands));
    InstallOverlappedExposureControl(new OverlappedExposureControlZelk(io, commands));
    auto* postProcessor = new PostProcessor(VexaCameraType::CameraTypeZelk, &details);
    InstallPostProcessor(postProcessor);
    InstallPrechargeMonitor(new PrechargeMonitorZelk(io, commands));
    InstallPreviewControl(new PreviewControl());
    InstallVoltageMonitor(new VoltageMonitorZelk(io, commands));
    // The shutter, this control and the guiding part are also kept in local pointers because later
    // parts are built on them: the control takes the shutter, and the exposure control takes the
    // control and the guiding part. That fixes the order of construction.
    auto* control = new VexaCameraControlZelk(&details, io, commands, &Fx2(), shutter);
    InstallCameraControl(control);
    auto* exposure =
        new ExposureControlZelk(&details, control, commands, &Fx2(), &Par(), guiding, false);
    // The exposure control does not get the I/O object through its constructor, so it is set
    // before the camera installs it.
    exposure->SetCameraIO(io);
    InstallExposureControl(exposure);
    InstallStandardExposureThread();
}

// --- Recovery ---

bool VexaCameraZelk::DoUSBRecoverFromError(bool /*force*/)
{
    // The force argument makes no difference here. The bus is set up again before the drain, so
    // that the leftover words are read in the right mode.
    I2C().SetTimeout(100);
    Fx2().SetTimeout(1000);
    Par().Init(ParallelModeIndex);
    DrainParallel();
    return true;
}

}   // namespace VexaCore
