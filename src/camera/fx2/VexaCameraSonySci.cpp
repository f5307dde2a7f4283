/*
 * Brings up a camera that is driven over an SPI command channel and describes itself in a block of
 * big-endian words. StartUp sets the ports, reads the block and the identity reply into the shared
 * details, checks the channel with a sync and starts the application. Only when all of that
 * succeeds does the constructor build the parts, read the colour block and set the filter wheel
 * polling. The details decide which parts are built, so they must be complete before BuildParts
 * runs.
 */
#include "camera/fx2/VexaCameraSonySci.h"

#include "camera/control/VexaCameraControlSonySci.h"
#include "camera/controls/filterwheel/FilterWheelSonySci.h"
#include "camera/controls/gain/GainControlSonySci.h"
#include "camera/controls/gpio/GPIOControlSonySci.h"
#include "camera/controls/guiding/GuidingControlSonySci.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "device/VexaCameraType.h"
#include "device/firmware/FirmwareUploaderSonySci.h"
#include "device/fx2/CommandSenderStandard.h"
#include "device/fx2/CommandSetterSonySci.h"
#include "device/fx2/DeviceReaderStandard.h"

namespace VexaCore {

namespace {
constexpr int InformationOpcode = 0x01;
constexpr int IdentityOpcode = 0x3E;
constexpr int ClearVRegOpcode = 0x91;
constexpr int AppInitOpcode = 0x2C;
constexpr int BlockLength = 128;
constexpr int BlockWords = BlockLength / 2;
constexpr int IdentityLength = 6;
// Capability, width, height, two pixel sizes, two bin maxima.
constexpr int ValueWords = 7;
// Has to exceed TextLimit, since ReadText writes up to 80 characters and then a NUL.
constexpr int TextSize = 100;

// The information block as big-endian words; reading past its end is refused by the callers.
class BlockWordsReader
{
public:
    explicit BlockWordsReader(const unsigned char* block) : block_(block) {}
    int Word(int index) const { return block_[2 * index] << 8 | block_[2 * index + 1]; }
    // A character is the low byte of its word, so a NUL is a word whose low byte is 0.
    char Character(int index) const { return static_cast<char>(block_[2 * index + 1]); }

private:
    // Borrowed: the block must outlive the reader, as the local array in StartUp does.
    const unsigned char* block_;
};

// Reads a text from word *next on: up to its NUL (whose word is consumed) or TextLimit
// characters (then no further word), never past the block.
void ReadText(const BlockWordsReader& words, int* next, char* text)
{
    // For "AB" starting at word 2, words 2 and 3 are kept, word 4 is the NUL and *next ends at 5,
    // where the next field begins.
    int kept = 0;
    while (*next < BlockWords && kept < VexaCameraSonySci::TextLimit) {
        const char c = words.Character((*next)++);
        if (c == '\0')
            break;
        text[kept++] = c;
    }
    text[kept] = '\0';
}
}   // namespace

VexaCameraSonySci::VexaCameraSonySci(void* handle, ILibUSBDevice* device)
    : VexaCameraFX2Base(handle, device), sciCam_(&Spi(), &Fx2())
{
    DebugHelper::App()->WriteLine("VexaCameraSonySci");
    // Without a bridge nothing is sent to the controller, and IsInit stays false.
    if (!BridgeReady())
        return;
    if (!StartUp())
        return;
    BuildParts();
    ReadColourBlock();
    // Polling starts only after the colour block has been read; wheel_ is null when the camera
    // reported no wheel.
    if (wheel_ != nullptr)
        wheel_->StartUpdating();
    SetIsInit(true);
}

VexaCameraSonySci::~VexaCameraSonySci()
{
    // The parts borrow sciCam_, which is destroyed before the base destructor runs, so they have
    // to go here.
    Teardown();
}

void VexaCameraSonySci::SetUpBridge()
{
    unsigned char word[2];
    // Reads away queued words one at a time until a read fails, so the answers to come do not
    // start with old data.
    while (Par().In(word, 1)) {
    }
    Par().Init(1);
    Par().InitUsingArray(ParModeInitDataType::InitQSlow);
    for (int bit : {0, 1, 2})
        Fx2().SetBitDirection(bit, 1);
    for (int bit : {3, 4})
        Fx2().SetBitDirection(bit, 0);
    for (int bit : {5, 6, 7})
        Fx2().SetBitDirection(bit, 1);
    Spi().Init(false, 2, 1);
    // Bit 0 gets its direction again after the SPI set-up and is then driven low.
    Fx2().SetBitDirection(0, 1);
    Fx2().SetBit(0, false);
}

bool VexaCameraSonySci::StartUp()
{
    SetUpBridge();
    Par().SetTimeout(200);
    ThreadSleeper::SleepMS(200);
    // The results of this sync and the next two are not used; the one after the block has been
    // decoded decides.
    sciCam_.Sync(true);
    Par().SetTimeout(2000);
    ThreadSleeper::SleepMS(200);
    sciCam_.Sync(true);
    unsigned char block[BlockLength] = {};
    sciCam_.Command(InformationOpcode, nullptr, 0, block, BlockLength);
    sciCam_.Sync(true);

    const BlockWordsReader words(block);
    VexaCameraDetails& details = Details();
    const int protocolLevel = words.Word(1);
    // The low byte of word 1 is the high part: word 1 = 2 and word 0 = 5 give 517. ReadClearVReg
    // gets the whole of word 1 instead.
    details.SetProtocol((words.Word(1) & 0xFF) * 256 + (words.Word(0) & 0xFF));
    int next = 2;
    char description[TextSize];
    char manufacturer[TextSize];
    ReadText(words, &next, description);
    ReadText(words, &next, manufacturer);
    // The texts vary in length, so the place of the seven values is known only now. With next at
    // 57 they end exactly at word 64 and fit; at 58 the block is refused before any of them is
    // read.
    if (next + ValueWords > BlockWords) {
        DebugHelper::App()->WriteLine("VexaCameraSonySci - Information Block Too Long");
        return false;
    }

    unsigned char identity[IdentityLength] = {};
    sciCam_.Command(IdentityOpcode, nullptr, 0, identity, IdentityLength);
    // This reply is taken high byte first, unlike IdentitySerial in the base class: 0x12 0x34 in
    // bytes 4 and 5 is serial 4660. The buffer starts zeroed, so bytes that are not filled count
    // as 0.
    const int flags = identity[2] << 8 | identity[3];
    const int serial = identity[4] << 8 | identity[5];
    details.SetDescription(description);
    details.SetManufacturer(manufacturer);
    details.SetSerialNumber(serial);
    SetFlags(flags);
    SetFixedDetails();
    DebugHelper::App()->WriteLine("Serial: %d %d", serial, flags);
    DebugHelper::App()->WriteLine("Desc:   %s", description);
    DebugHelper::App()->WriteLine("Man:    %s", manufacturer);

    // The seven values follow each other from here: with next at 20, the capabilities are word 20
    // and the vertical bin maximum is word 26.
    const int capabilities = words.Word(next);
    details.SetWidthAndHeight(words.Word(next + 1), words.Word(next + 2));
    Settings().ResetSubframe();
    // Pixel sizes come in hundredths, so 645 becomes 6.45.
    details.SetXPixelSize(static_cast<float>(words.Word(next + 3)) / 100.0f);
    details.SetYPixelSize(static_cast<float>(words.Word(next + 4)) / 100.0f);
    const int xBinMax = words.Word(next + 5);
    const int yBinMax = words.Word(next + 6);
    Settings().SetMaxBinning(xBinMax, yBinMax);
    DebugHelper::App()->WriteLine("Bin %d: %d", xBinMax, yBinMax);

    if (!sciCam_.Sync(true)) {
        DebugHelper::App()->WriteLine("Ping Failed");
        return false;
    }

    ApplyCommonCapabilities(capabilities);
    details.SetHasShutter((capabilities & 0x0080) != 0);
    // This bit is inverted: set means no guide port. Capabilities of 0x1080 therefore mean a
    // shutter, a filter wheel and a guide port.
    details.SetHasGuidePort((capabilities & 0x0100) == 0);
    details.SetHasGPIO((capabilities & 0x0200) != 0);
    details.SetHasWindowHeater((capabilities & 0x0400) != 0);
    details.SetHas8BitMode((capabilities & 0x0800) != 0);
    details.SetHasFilterWheel((capabilities & 0x1000) != 0);
    DebugHelper::App()->WriteLine("Flags %d", capabilities);
    DebugHelper::App()->WriteLine("Guider\t%s", details.HasGuidePort() ? "True" : "False");
    Settings().SetInDarkMode(false);
    Settings().SetSwitchAmplifier(true);
    Settings().SetIsContinuousExposure(false);

    // Both a failed send and a missing confirmation end the start-up here, whereas the SciCam
    // family goes on after showing its box.
    if (!sciCam_.SendCommand(AppInitOpcode)) {
        DebugHelper::App()->WriteLine("CMD_Vym_AppInit Failed");
        return false;
    }
    if (!WaitForAppInitDone(&sciCam_)) {
        DebugHelper::App()->WriteLine("Failed to get APPINIT completion status");
        ShowAppInitFailedBox();
        return false;
    }
    ReadClearVReg(protocolLevel);
    return true;
}

void VexaCameraSonySci::SetFixedDetails()
{
    VexaCameraDetails& details = Details();
    details.SetCanDoContinuousExposures(false);
    details.SetCanSwitchAmplifier(true);
    details.SetEnableAmpBeforeLongExposure(true);
    details.SetDisableAmpAfterClearCCD(false);
    details.SetDisableAmpAfterExposure(true);
    details.SetCanAbortExposureBeforeDownload(true);
    details.SetExposureTimeoutAdjustment(0);
    details.SetCameraTimedExposureLimit(2.4f);
    details.SetHasFIFO(false);
}

// The defaults are written first, so a protocol level of 1 or below, or a failed command, leaves
// Never and 300 ms. Otherwise the answer is the time in milliseconds, high byte first: 0x01 0xF4
// gives 500.
void VexaCameraSonySci::ReadClearVReg(int protocolLevel)
{
    Details().SetClearVRegBeforeDownload(ClearVRegMode::Never);
    Details().SetClearVRegMS(300);
    if (protocolLevel <= 1)
        return;
    unsigned char answer[2] = {};
    if (sciCam_.Command(ClearVRegOpcode, nullptr, 0, answer, 2)) {
        Details().SetClearVRegBeforeDownload(ClearVRegMode::Always);
        Details().SetClearVRegMS(answer[0] << 8 | answer[1]);
    }
}

void VexaCameraSonySci::BuildParts()
{
    ICameraIO* io = CameraIO();
    auto* setter = new CommandSetterSonySci();
    // The sender is installed before the reader and the camera control, which are built over
    // Sender().
    InstallCommandSender(setter, new CommandSenderStandard(setter, this, &I2C(), &Fx2()));
    InstallDeviceReader(new DeviceReaderStandard(Sender(), this, &Par()));
    InstallChannelBlackLevel();
    auto* control = new VexaCameraControlSonySci(&Details(), io, &sciCam_, Sender(), &Spi());
    InstallCameraControl(control);
    if (Details().HasFilterWheel()) {
        // wheel_ is a second pointer to the installed part, kept so that the constructor can start
        // its polling later.
        wheel_ = new FilterWheelSonySci(io, &sciCam_);
        InstallFilterWheel(wheel_);
    }
    InstallFirmwareUploader(new FirmwareUploaderSonySci(&Spi(), GetEEPDevice()));
    InstallGainControl(new GainControlSonySci(io, &sciCam_));
    InstallGPIOControl(new GPIOControlSonySci(io, &sciCam_));
    auto* guiding = new GuidingControlSonySci(io, &sciCam_);
    InstallGuidingControl(guiding);
    // The exposure thread starts in here, so the other parts have to be in place by now.
    InstallChannelFamilyTail(VexaCameraType::CameraTypeSonySci, &sciCam_, control, guiding);
}

bool VexaCameraSonySci::DoUSBRecoverFromError(bool /*force*/)
{
    // The bus mode is set again before draining, so the drain already reads in that mode.
    Par().Init(1);
    Par().InitUsingArray(ParModeInitDataType::Init);
    DrainParallel();
    return true;
}

}   // namespace VexaCore
