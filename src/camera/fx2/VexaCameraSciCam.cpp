/*
 * Starts a camera whose controller is reached over an SPI command channel, then builds the parts
 * that run it. The constructor goes through bridge set-up, the information block and the
 * application start, and returns before building parts when either of the first two fails. The
 * block fills the shared details and settings that the parts are built over, so it has to be read
 * first. Recovery after a USB error only empties the parallel bus.
 */
#include "camera/fx2/VexaCameraSciCam.h"

#include "camera/control/VexaCameraControlSciCam.h"
#include "camera/controls/gpio/GPIOControlStandard.h"
#include "camera/controls/guiding/GuidingControlStandard.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "device/VexaCameraType.h"
#include "device/fx2/CommandSenderStandard.h"
#include "device/fx2/CommandSetterStandard.h"
#include "device/fx2/DeviceReaderStandard.h"
#include "device/usb/ILibUSBDevice.h"

namespace VexaCore {

namespace {
constexpr int InformationOpcode = 0x01;
constexpr int AppInitOpcode = 0x2C;
constexpr int BlockLength = 64;
constexpr int DescriptionStart = 21;
constexpr int TextSize = 100;

// High byte first: the bytes 0x05 0x78 give 5 * 256 + 120 = 1400.
int BigEndian(const unsigned char* bytes)
{
    return bytes[0] << 8 | bytes[1];
}
}   // namespace

VexaCameraSciCam::VexaCameraSciCam(void* handle, ILibUSBDevice* device)
    : VexaCameraFX2Base(handle, device), sciCam_(&Spi(), &Fx2())
{
    DebugHelper::App()->WriteLine("VexaCameraSciCam");
    if (!SetUpBridge() || !ReadInformationBlock())
        return;

    Settings().SetInDarkMode(false);
    Settings().SetSwitchAmplifier(true);
    Settings().SetIsContinuousExposure(false);

    sciCam_.SendCommand(AppInitOpcode);
    if (!WaitForAppInitDone(&sciCam_))
        ShowAppInitFailedBox();

    BuildParts();
    ReadColourBlock();
    SetIsInit(true);
}

VexaCameraSciCam::~VexaCameraSciCam()
{
    // This has to happen in this body: sciCam_ is destroyed before the base destructor runs, and
    // the parts still borrow it.
    Teardown();
}

bool VexaCameraSciCam::SetUpBridge()
{
    // The chain runs left to right and stops at the first step that fails, so nothing further is
    // sent to a bridge that refused a step.
    return I2C().SetTimeout(100) && LibUSBDevice()->Open() && Fx2().SetTimeout(1000) &&
        I2C().SetSpeed(0) && Fx2().SetBitDirection(7, 1) && Fx2().SetBitDirection(6, 1) &&
        Fx2().SetBitDirection(5, 1) && Fx2().SetBitDirection(4, 0) && Spi().Init(false, 2, 0) &&
        Fx2().SetBitDirection(0, 1) && Fx2().SetBitDirection(1, 0) &&
        Par().InitUsingArray(ParModeInitDataType::InitQSlow);
}

bool VexaCameraSciCam::ReadInformationBlock()
{
    Par().SetTimeout(200);
    ThreadSleeper::SleepMS(200);
    if (!sciCam_.Sync(true))
        return false;
    Par().SetTimeout(2000);
    ThreadSleeper::SleepMS(200);
    if (!sciCam_.Sync(true))
        return false;
    unsigned char block[BlockLength] = {};
    // The block starts zeroed, so a byte the command does not fill stays 0; the sync after it
    // decides whether start-up goes on.
    sciCam_.Command(InformationOpcode, nullptr, 0, block, BlockLength);
    if (!sciCam_.Sync(true))
        return false;

    VexaCameraDetails& details = Details();
    // Byte 3 is the high part and byte 1 the low: 2 and 5 give 2 * 256 + 5 = 517.
    details.SetProtocol(block[3] * 256 + block[1]);
    const int capabilities = block[5];
    details.SetWidthAndHeight(BigEndian(block + 6), BigEndian(block + 8));
    Settings().ResetSubframe();
    details.SetXPixelSize(static_cast<float>(BigEndian(block + 10)) / 100.0f);
    details.SetYPixelSize(static_cast<float>(BigEndian(block + 12)) / 100.0f);
    Settings().SetMaxBinning(BigEndian(block + 14), BigEndian(block + 16));
    char description[TextSize] = {};
    int kept = 0;
    // Characters sit in the odd bytes 21 to 63, so at most 22 are kept; the zeroed buffer supplies
    // the closing NUL.
    for (int i = DescriptionStart; i < BlockLength && block[i] != 0 && kept < TextSize - 1; i += 2)
        description[kept++] = static_cast<char>(block[i]);
    details.SetDescription(description);
    details.SetManufacturer("Corvan CCD");
    if (!sciCam_.Sync(true))
        return false;

    // The serial number comes from the EEPROM probe of the base constructor, not from the block,
    // and is 0 when that probe read nothing.
    details.SetSerialNumber(static_cast<int>(Identity()));
    SetFixedDetails(capabilities);
    return true;
}

// Only the shutter, the FIFO and the common bits depend on the camera's answer: 0x81 reports both
// a shutter and a FIFO. The rest is the same for the whole family.
void VexaCameraSciCam::SetFixedDetails(int capabilities)
{
    VexaCameraDetails& details = Details();
    details.SetCanDoContinuousExposures(false);
    details.SetCanSwitchAmplifier(false);
    details.SetEnableAmpBeforeLongExposure(false);
    details.SetDisableAmpAfterClearCCD(false);
    details.SetDisableAmpAfterExposure(false);
    details.SetCanAbortExposureBeforeDownload(true);
    details.SetClearVRegBeforeDownload(ClearVRegMode::Always);
    details.SetClearVRegMS(1000);
    details.SetExposureTimeoutAdjustment(30);
    details.SetCameraTimedExposureLimit(1.5f);
    details.SetHas8BitMode(false);
    details.SetHasGuidePort(true);
    details.SetHasGPIO(true);
    details.SetHasFilterWheel(false);
    details.SetHasWindowHeater(true);
    details.SetHasShutter((capabilities & 0x80) != 0);
    details.SetHasFIFO((capabilities & 0x01) != 0);
    ApplyCommonCapabilities(capabilities);
}

void VexaCameraSciCam::BuildParts()
{
    ICameraIO* io = CameraIO();
    auto* setter = new CommandSetterStandard(nullptr, 0);
    // The sender goes in first because the reader and the camera control are built over Sender().
    InstallCommandSender(setter, new CommandSenderStandard(setter, this, &I2C(), &Fx2()));
    InstallDeviceReader(new DeviceReaderStandard(Sender(), this, &Par()));
    InstallChannelBlackLevel();
    auto* control = new VexaCameraControlSciCam(&Details(), io, &sciCam_, Sender(), &Fx2());
    InstallCameraControl(control);
    InstallGPIOControl(new GPIOControlStandard(io, CommandDevice()));
    auto* guiding = new GuidingControlStandard(io, CommandDevice());
    InstallGuidingControl(guiding);
    // This stays last, as it starts the exposure thread, which works with the parts installed
    // above.
    InstallChannelFamilyTail(VexaCameraType::CameraTypeSciCam, &sciCam_, control, guiding);
}

bool VexaCameraSciCam::DoUSBRecoverFromError(bool /*force*/)
{
    DrainParallel();
    return true;
}

}   // namespace VexaCore
