/*
 * Brings a Brivo camera up in a fixed sequence, on top of the bridge start done by the base
 * constructor. The sender, reader, black-level, post-processor, preview and ADC parts come first,
 * because the bus set-up and the block parser already use some of them. The information block then
 * fills the details and capabilities_, on which the remaining details and parts depend. Recovery
 * after a failed transfer repeats the settle and pin steps but leaves parts and details alone.
 */
#include "camera/fx2/VexaCameraBrivo.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "camera/control/VexaCameraControlBrivo.h"
#include "camera/controls/blacklevel/ADCControlBrivo.h"
#include "camera/controls/blacklevel/BlackLevelControlBrivo.h"
#include "camera/controls/gpio/GPIOControlStandard.h"
#include "camera/controls/guiding/GuidingControlBrivo.h"
#include "camera/controls/preview/PreviewControl.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ThreadSleeper.h"
#include "device/VexaCameraType.h"
#include "device/eeprom/EEPDevice.h"
#include "device/fx2/CommandSenderStandard.h"
#include "device/fx2/CommandSetterStandard.h"
#include "device/fx2/DeviceReaderStandard.h"
#include "exposure/fixups/PostProcessor.h"
#include "exposure/fx2/ExposureControlBrivo.h"

namespace VexaCore {

namespace {
constexpr int CameraFlags = 5;
// Counted in two-byte words, so the drain buffer takes 200000 bytes.
constexpr unsigned int BigDrainWords = 100000;
constexpr int SettlePin = 6;
constexpr int ControllerAddress = 0x40;
constexpr int SlowTimeoutMs = 60000;
constexpr int SettlePauseMs = 50;
// The fixed part of the block: protocol (2), the two terminators, 10 bytes of fields.
constexpr int BlockFixedBytes = 14;
constexpr int SerialMask = 0x00FFFFFF;
}   // namespace

VexaCameraBrivo::VexaCameraBrivo(void* handle, ILibUSBDevice* device)
    : VexaCameraFX2Base(handle, device), kv_(&Spi())
{
    DebugHelper::App()->WriteLine("Brivo:");
    SetFlags(CameraFlags);

    ICameraIO* io = CameraIO();
    auto* setter = new CommandSetterStandard(nullptr, 0);
    // The reader below is built from Sender(), so the sender has to be installed before it.
    InstallCommandSender(setter, new CommandSenderStandard(setter, this, &I2C(), &Fx2()));
    InstallDeviceReader(new DeviceReaderStandard(Sender(), this, &Par()));
    auto* blackLevel = new BlackLevelControlBrivo();
    blackLevel_ = blackLevel;
    InstallBlackLevelControl(blackLevel);
    blackLevel->SetAllowAdjustment(false);
    auto* postProcessor = new PostProcessor(VexaCameraType::CameraTypeBrivo, &Details());
    postProcessor_ = postProcessor;
    InstallPostProcessor(postProcessor);
    auto* preview = new PreviewControl();
    preview_ = preview;
    InstallPreviewControl(preview);
    // Borrows the preview and black-level controls made above, and must exist before SetUpPins,
    // which calls it.
    adc_ = new ADCControlBrivo(io, GetEEPDevice(), &Par(), &kv_, &Fx2(), preview, blackLevel,
                               &Settings());
    InstallADCControl(adc_);

    PreparePorts();

    // Settle, Init, mode and pins run in the same order in DoUSBRecoverFromError; a change here
    // usually concerns both.
    SettleBus();
    Par().Init(1);
    Par().InitUsingArray(ParModeInitDataType::InitQSlow);
    SetUpPins();

    Par().SetTimeout(200);
    ThreadSleeper::SleepMS(200);
    Par().SetTimeout(2000);
    ThreadSleeper::SleepMS(200);

    GetEEPDevice()->SetAddr(EEPDevice::DefaultAddress);
    // Supplies capabilities_ and the width, so it has to precede SetFixedDetails, the black-level
    // choice and BuildParts.
    ReadInformationBlock();
    SetFixedDetails();

    adc_->AssertADC();
    config_.Reset();
    // A width of 1000 or more gets 2500; 999 or less, including the 0 of a cut block, gets 1500.
    blackLevel->SetBlackLevelOptimum(Details().GetWidth() > 999 ? 2500 : 1500);

    BuildParts();
    ReadColourBlock();
    SetIsInit(true);
}

VexaCameraBrivo::~VexaCameraBrivo()
{
    // Has to run while kv_ and config_ still exist: by the time the base destructor calls
    // Teardown, both members are gone.
    Teardown();
}

// --- Bus settle and pins ---

void VexaCameraBrivo::SettleBus()
{
    std::vector<unsigned char> words(2 * BigDrainWords);
    // Large blocks take the bulk; the single-word loop below then picks up a remainder too short
    // to fill a block.
    while (Par().In(words.data(), BigDrainWords)) {
    }
    unsigned char word[2] = {};
    while (Par().In(word, 1)) {
    }

    // A failed pin read reports low, so both loops are bounded: a dead bridge must not hold
    // the caller (the constructor, or a recovery inside its transfer's lock).
    bool high = false;
    Fx2().GetBit(SettlePin, &high);
    // At most 100 rounds, each reading up to 1024 bytes and then pausing 50 ms, so the pauses
    // alone can add up to 5 s. A failed read ends the round's drain early, and the pin is read
    // again either way.
    for (int round = 0; !high; ++round) {
        if (round == SettleRounds) {
            DebugHelper::App()->WriteLine("Brivo: Bus Not Settled");
            return;
        }
        int bytes = 0;
        unsigned char ignored = 0;
        while (bytes < SettleBytesPerRound &&
               I2C().ReadByte(ControllerAddress, &ignored, SlowTimeoutMs))
            ++bytes;
        if (bytes == SettleBytesPerRound)
            DebugHelper::App()->WriteLine("Brivo: Bus Not Settled");
        ThreadSleeper::SleepMS(SettlePauseMs);
        Fx2().GetBit(SettlePin, &high);
    }
}

void VexaCameraBrivo::SetUpPins()
{
    for (int bit = 0; bit < 8; ++bit)
        Fx2().SetBitDirection(bit, bit == 3 || bit == 4 ? 0 : 1);
    Spi().Init(false, 1, 0);
    // A pulse on pin 1 that ends low, after which pin 2 is left high.
    Fx2().SetBit(1, true);
    Fx2().SetBit(1, false);
    Fx2().SetBit(2, true);
    adc_->AssertADC();
}

// --- Information block ---

void VexaCameraBrivo::ReadInformationBlock()
{
    // Lengths come only from terminators within the bytes already read, and no read goes past
    // the buffer: a block whose texts do not end within it is cut there, and what lies beyond
    // reads 0.
    unsigned char block[BlockLimit] = {};
    IEEPDevice* eeprom = GetEEPDevice();
    int length = 0;
    // Each read starts again at BlockAddress and refills the buffer from its beginning, so offsets
    // into block keep their meaning however far it goes.
    auto read = [&](int count) {
        length = std::min(count, BlockLimit);
        eeprom->ReadBytes(BlockAddress, length, block, SlowTimeoutMs);
    };
    auto terminator = [&](int from) {
        for (int i = from; i < length; ++i)
            if (block[i] == 0)
                return i;
        return -1;
    };
    // Reads further, 14 bytes more each time, until the text at from ends within the bytes
    // read; answers its length, or -1 when it runs to the end of the buffer.
    auto readText = [&](int from) {
        int end = terminator(from);
        // A description of 20 characters ends at offset 22, beyond the first 14 bytes; the next
        // read takes 28 and finds the terminator.
        while (end < 0 && length < BlockLimit) {
            read(length + BlockFixedBytes);
            end = terminator(from);
        }
        return end < 0 ? -1 : end - from;
    };

    bool cut = false;
    read(BlockFixedBytes);
    int descriptionLength = readText(2);
    int manufacturerLength = -1;
    if (descriptionLength < 0) {
        cut = true;
    } else {
        // With a description of 10 characters the manufacturer starts at 13. If that has 5, it
        // ends at 18, the fields start at 19, and the last one, at 28, is the final byte of the
        // 29-byte read below.
        read(descriptionLength + BlockFixedBytes);
        manufacturerLength = readText(3 + descriptionLength);
        if (manufacturerLength < 0) {
            cut = true;
        } else {
            read(descriptionLength + manufacturerLength + BlockFixedBytes);
            // Both texts can end inside the buffer while the fields do not: 150 and 100 characters
            // need 264 bytes, so fields from offset 256 on read 0.
            cut = descriptionLength + manufacturerLength + BlockFixedBytes > BlockLimit;
        }
    }
    if (cut)
        DebugHelper::App()->WriteLine("Brivo: Information Block Cut");

    auto byteAt = [&](int offset) -> int { return offset < BlockLimit ? block[offset] : 0; };
    // A description whose terminator is the last byte, 255, puts the manufacturer's start at 256;
    // the result is then an empty string, not a read past the buffer.
    auto text = [&](int from, int textLength) {
        const int end = textLength < 0 ? BlockLimit : from + textLength;
        return from < BlockLimit ? std::string(reinterpret_cast<const char*>(block) + from,
                                               reinterpret_cast<const char*>(block) + end)
                                 : std::string();
    };
    const std::string description = text(2, descriptionLength);
    const std::string manufacturer =
        descriptionLength < 0 ? std::string() : text(3 + descriptionLength, manufacturerLength);
    // Past a cut text every field reads 0.
    const int fields = descriptionLength < 0 || manufacturerLength < 0
        ? BlockLimit
        : 4 + descriptionLength + manufacturerLength;
    // These bytes are signed: 0xFE reads as -2, which as a pre-charge offset becomes -64.
    auto signedAt = [&](int offset) {
        return static_cast<int>(static_cast<int8_t>(byteAt(offset)));
    };

    VexaCameraDetails& details = Details();
    details.SetProtocol(block[0] | block[1] << 8);
    details.SetDescription(description.c_str());
    details.SetManufacturer(manufacturer.c_str());
    capabilities_ = byteAt(fields);
    // Low byte first: 0xE8 then 0x03 gives 1000.
    const int width = byteAt(fields + 1) | byteAt(fields + 2) << 8;
    const int height = byteAt(fields + 3) | byteAt(fields + 4) << 8;
    details.SetWidthAndHeight(width, height);
    Settings().SetSubFrame(0, 0, width, height);
    // The block holds tenths, so a byte of 74 becomes 7.4.
    details.SetXPixelSize(static_cast<float>(signedAt(fields + 5)) / 10.0f);
    details.SetYPixelSize(static_cast<float>(signedAt(fields + 6)) / 10.0f);
    Settings().SetMaxBinning(signedAt(fields + 7), signedAt(fields + 8));
    postProcessor_->SetPreChargeOffset(signedAt(fields + 9) * 32);
}

// --- Details and parts ---

void VexaCameraBrivo::SetFixedDetails()
{
    VexaCameraDetails& details = Details();
    const int bits = capabilities_;
    details.SetHasGuidePort((bits & 0x01) != 0);
    // Drops the identity's top byte, which keeps the serial number between 0 and 16777215.
    details.SetSerialNumber(Identity() & SerialMask);
    details.SetCanDoContinuousExposures(true);
    details.SetCanSwitchAmplifier(true);
    details.SetEnableAmpBeforeLongExposure(false);
    details.SetDisableAmpAfterClearCCD(true);
    details.SetDisableAmpAfterExposure(false);
    details.SetCanAbortExposureBeforeDownload(true);
    details.SetClearVRegBeforeDownload(ClearVRegMode::Never);
    details.SetClearVRegMS(0);
    details.SetExposureTimeoutAdjustment(100);
    details.SetCameraTimedExposureLimit(0.11f);
    details.SetHasFIFO(false);
    details.SetIsInterlaced(false);
    details.SetHasExternalTrigger(false);
    details.SetCanSubSample(false);
    details.SetCanPreview(true);
    details.SetCanOverlap(false);
    details.SetHasOverlapMode(false);
    details.SetHasShutter(false);
    details.SetHasGPIO(false);
    details.SetHasFilterWheel(false);
    details.SetHas8BitMode(false);
    Settings().SetInDarkMode(false);
    Settings().SetIsContinuousExposure(false);
    Settings().SetPreChargeInSlowMode((bits & 0x04) != 0);
}

void VexaCameraBrivo::BuildParts()
{
    ICameraIO* io = CameraIO();
    VexaCameraDetails& details = Details();
    auto* control = new VexaCameraControlBrivo(&details, io, &kv_, &config_, &Fx2());
    InstallCameraControl(control);
    control->EnableAmplifier(true);
    InstallGPIOControl(new GPIOControlStandard(io, CommandDevice()));
    auto* guiding = new GuidingControlBrivo(io, &kv_, &config_);
    InstallGuidingControl(guiding);
    // The bit is inverted: 0x02 set turns fast mode off, so the capability byte 0 left by a cut
    // block turns it on.
    preview_->SetUseUSBFastMode((capabilities_ & 0x02) == 0);
    auto* exposure =
        new ExposureControlBrivo(&details, control, &kv_, &config_, &Fx2(), CommandDevice(), &Par(),
                                 adc_, blackLevel_, guiding, false);
    exposure->SetCameraIO(io);
    InstallExposureControl(exposure);
    // Comes last, because the thread is built from the controls installed so far.
    InstallStandardExposureThread();
}

// --- Recovery ---

bool VexaCameraBrivo::DoUSBRecoverFromError(bool /*force*/)
{
    SettleBus();
    Par().Init(1);
    const bool oneToOne = Settings().GetXBin() * Settings().GetYBin() == 1;
    // Fast mode needs both flags and 1x1 binning; 2x1 gives a product of 2 and selects the slow
    // mode.
    const bool fast = preview_->GetIsPreview() && preview_->GetUseUSBFastMode() && oneToOne;
    Par().InitUsingArray(fast ? ParModeInitDataType::InitQFast : ParModeInitDataType::InitQSlow);
    SetUpPins();
    DrainParallel();
    return true;
}

}   // namespace VexaCore
