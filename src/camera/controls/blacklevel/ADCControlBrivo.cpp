/*
 * Keeps one ADC configuration block in memory and moves it between the EEPROM and the ADC as the
 * camera changes mode. Operations and event handlers that touch a device hand a Do method to
 * ICameraIO::PerformAction; those methods share the block and its valid flag and rely on that
 * lock. Loading runs ReadBlock, which also decodes gain and offset into atomics, then LoadBlock.
 * There is a single buffer, so a mode change has to save the old block before it reads the new
 * one.
 */
#include "camera/controls/blacklevel/ADCControlBrivo.h"

#include <algorithm>
#include <cmath>

#include "camera/controls/blacklevel/IBlackLevelControl.h"
#include "camera/controls/preview/IPreviewControl.h"
#include "core/deferred/Action.h"
#include "core/deferred/Action1.h"
#include "core/deferred/ICameraIO.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/events/EventInfo.h"
#include "device/eeprom/IEEPDevice.h"
#include "device/fx2/IFX2Device.h"
#include "device/fx2/IKvDevice.h"
#include "device/fx2/IParDevice.h"
#include "device/fx2/ParModeInitDataType.h"
#include "exposure/records/IExposureSettings.h"

namespace VexaCore {

namespace {

constexpr size_t GainByte = 5;
constexpr unsigned char GainBits = 0x3F;
constexpr size_t SignByte = 10;
constexpr unsigned char SignBit = 0x01;
constexpr size_t MagnitudeByte = 11;
constexpr int WordBits = 16;
constexpr int MaxOffsetStep = 255;

}   // namespace

ADCControlBrivo::ADCControlBrivo(ICameraIO* io, IEEPDevice* eeprom, IParDevice* par,
                                 IKvDevice* registers, IFX2Device* pins, IPreviewControl* preview,
                                 IBlackLevelControl* blackLevel, IExposureSettings* settings)
    : io_(io),
      eeprom_(eeprom),
      par_(par),
      registers_(registers),
      pins_(pins),
      preview_(preview),
      blackLevel_(blackLevel),
      settings_(settings)
{
    // The subscriptions come after the member initialisers because the handlers use those
    // pointers.
    Observe(preview_->IsPreviewUpdated(),
            new EventInfo<ADCControlBrivo>(this, &ADCControlBrivo::OnPreviewUpdated));
    Observe(blackLevel_->Updated(),
            new EventInfo<ADCControlBrivo>(this, &ADCControlBrivo::OnBlackLevelUpdated));
    Observe(settings_->BinningUpdated(),
            new EventInfo<ADCControlBrivo>(this, &ADCControlBrivo::OnBinningUpdated));
}

// ObserverClass ends the subscriptions.
ADCControlBrivo::~ADCControlBrivo() = default;

// --- Operations ---

void ADCControlBrivo::Shutdown()
{
    ICameraIO::PerformAction(io_, new Action<ADCControlBrivo>(this, &ADCControlBrivo::DoShutdown),
                             true);
}

void ADCControlBrivo::AssertADC()
{
    ICameraIO::PerformAction(io_, new Action<ADCControlBrivo>(this, &ADCControlBrivo::DoAssertADC),
                             true);
}

int ADCControlBrivo::GetPreviewGain() const
{
    return previewGain_.load();
}

void ADCControlBrivo::SetPreviewGain(int gain)
{
    // Changes only the number used by GetPreviewOffsetAdjustment. The block and the ADC keep their
    // gain, and the next ReadBlock overwrites this value.
    previewGain_.store(gain);
}

int ADCControlBrivo::GetPreviewOffset() const
{
    return previewOffset_.load();
}

void ADCControlBrivo::SetPreviewOffset(int offset)
{
    ICameraIO::PerformAction(
        io_, new Action1<ADCControlBrivo, int>(this, &ADCControlBrivo::DoSetPreviewOffset, offset),
        true);
}

void ADCControlBrivo::SetPreviewOffsetValue(int value)
{
    // Stores the number alone, with no device work, so it needs no I/O lock. The next ReadBlock
    // replaces it with the block's offset.
    previewOffset_.store(value);
}

int ADCControlBrivo::GetPreviewOffsetAdjustment(int level) const
{
    // Single precision in this order: the camera's calibration was made with exactly these
    // roundings, and double precision moves some levels by one step.
    const float gain = static_cast<float>(previewGain_.load());
    const float volts = static_cast<float>(level) * 2000.0f / 65535.0f;
    // The factor runs from 1 at gain 0 to 6 at gain 63, so a higher gain needs fewer steps. A
    // level of 6553 is about 200 volts in this formula's terms: 169 steps at gain 0, but 28 at
    // gain 63.
    const float factor = 6.0f / ((63.0f - gain) * 5.0f / 63.0f + 1.0f);
    const float steps = std::trunc(volts / factor * 255.0f / 300.0f);
    // In double, so that neither a far-off level nor an offset set by the caller can overflow.
    const double result = static_cast<double>(previewOffset_.load()) - static_cast<double>(steps);
    // Clamping comes before the cast, so the value always fits an int. At gain 63, a level of
    // 65535 gives 283 steps; with a stored offset of 0 the result -283 becomes -255.
    return static_cast<int>(std::clamp(result, -static_cast<double>(MaxOffsetStep),
                                       static_cast<double>(MaxOffsetStep)));
}

// --- Event handlers ---

void ADCControlBrivo::OnPreviewUpdated()
{
    ICameraIO::PerformAction(
        io_, new Action<ADCControlBrivo>(this, &ADCControlBrivo::DoPreviewUpdated), true);
}

void ADCControlBrivo::OnBinningUpdated()
{
    ICameraIO::PerformAction(
        io_, new Action<ADCControlBrivo>(this, &ADCControlBrivo::DoBinningUpdated), true);
}

void ADCControlBrivo::OnBlackLevelUpdated()
{
    ICameraIO::PerformAction(
        io_, new Action<ADCControlBrivo>(this, &ADCControlBrivo::DoBlackLevelUpdated), true);
}

// --- Device work ---

void ADCControlBrivo::DoShutdown()
{
    if (blackLevel_->GetAllowAdjustment())
        SaveBlock(CurrentAddress());
}

void ADCControlBrivo::DoAssertADC()
{
    ReadBlock();
    LoadBlock();
}

void ADCControlBrivo::DoSetPreviewOffset(int offset)
{
    // The magnitude in unsigned arithmetic: the lowest int has no positive counterpart.
    const unsigned magnitude =
        offset < 0 ? 0u - static_cast<unsigned>(offset) : static_cast<unsigned>(offset);
    // Only the sign bit changes; the other seven bits of this byte belong to the rest of the
    // configuration and must survive.
    block_[SignByte] =
        static_cast<unsigned char>((block_[SignByte] & ~SignBit) | (offset < 0 ? SignBit : 0));
    // One byte holds the magnitude, so -5 is stored as 5 with the sign bit set. Offsets from
    // GetPreviewOffsetAdjustment fit, as they stay within 255 either way.
    block_[MagnitudeByte] = static_cast<unsigned char>(magnitude & 0xFF);
    LoadBlock();
}

void ADCControlBrivo::DoPreviewUpdated()
{
    const bool preview = preview_->GetIsPreview();
    const int xBin = settings_->GetXBin();
    const int yBin = settings_->GetYBin();
    // Fast mode needs all of these at once: preview, the USB fast setting and no binning in either
    // direction.
    const bool fast = preview && preview_->GetUseUSBFastMode() && xBin == 1 && yBin == 1;
    par_->InitUsingArray(fast ? ParModeInitDataType::InitQFast : ParModeInitDataType::InitQSlow);
    // The block still holds the mode being left.
    if (blackLevel_->GetAllowAdjustment())
        SaveBlock(preview ? NormalAddress : PreviewAddress);
    // Must follow the save, because reading replaces the buffer with the new mode's bytes.
    DoAssertADC();
    // Raises BinningUpdated, whose handler runs on this thread, under the lock already held.
    settings_->SetBinning(xBin, yBin);
}

void ADCControlBrivo::DoBinningUpdated()
{
    const int xBin = settings_->GetXBin();
    const int yBin = settings_->GetYBin();
    // Unsigned, so that no bin can overflow the shift; the register keeps 12 bits.
    const unsigned value = (yBin > 1 ? static_cast<unsigned>(yBin - 1) << 8 : 0u) |
        (xBin > 1 ? static_cast<unsigned>(xBin - 1) << 4 : 0u);
    // The vertical bin less one starts at bit 8 and the horizontal at bit 4. Bins of 3 across and
    // 2 down give 0x020 | 0x100 = 0x120, and 1 by 1 gives 0.
    const int word = static_cast<int>(value & 0xFFF);
    registers_->SPIWrite(BinningRegister, word);
    registers_->SPIWrite(BinningRegister, word);
    // A value of 0 means neither bin is above 1. The test uses the value before masking, so a bin
    // whose bits the mask drops is not taken for unbinned.
    const bool fast = preview_->GetIsPreview() && preview_->GetUseUSBFastMode() && value == 0;
    par_->InitUsingArray(fast ? ParModeInitDataType::InitQFast : ParModeInitDataType::InitQSlow);
}

void ADCControlBrivo::DoBlackLevelUpdated()
{
    // While adjustment is on, nothing is written here; DoPreviewUpdated and DoShutdown do the
    // saving then.
    if (!blackLevel_->GetAllowAdjustment())
        SaveBlock(CurrentAddress());
}

// --- The block ---

int ADCControlBrivo::CurrentAddress() const
{
    return preview_->GetIsPreview() ? PreviewAddress : NormalAddress;
}

void ADCControlBrivo::ReadBlock()
{
    const int address = CurrentAddress();
    // Reading into a local keeps a failed or partial read out of the block, which then stays as it
    // was.
    Block read{};
    if (eeprom_->ReadBytes(address, BlockBytes, read.data(), ReadTimeoutMs)) {
        block_ = read;
        blockValid_ = true;
    } else {
        blockValid_ = false;
        DebugHelper::App()->WriteLine("ADCControlBrivo::AssertADC - EEPROM Read Failed %d",
                                      address);
    }
    // Runs after a failed read too, so the published gain and offset match the block that
    // DoAssertADC loads next.
    Decode();
}

void ADCControlBrivo::Decode()
{
    previewGain_.store(block_[GainByte] & GainBits);
    const int magnitude = block_[MagnitudeByte];
    // The offset is stored as sign and magnitude, not two's complement: a magnitude of 20 with the
    // sign bit set decodes to -20.
    previewOffset_.store((block_[SignByte] & SignBit) != 0 ? -magnitude : magnitude);
}

void ADCControlBrivo::LoadBlock()
{
    for (int i = 0; i < BlockBytes / 2; ++i) {
        // The even byte is the high half: bytes 0x12 and 0x34 form the word 0x1234.
        const int word =
            block_[static_cast<size_t>(2 * i)] << 8 | block_[static_cast<size_t>(2 * i + 1)];
        // Clock and load both go low before the first bit, so each word starts from the same line
        // state.
        pins_->SetBit(ClockPin, false);
        pins_->SetBit(LoadPin, false);
        for (int n = WordBits - 1; n >= 0; --n) {
            // Bits go out highest first. The data line is set while the clock is low, so it is
            // already steady when the clock rises.
            pins_->SetBit(DataPin, (word >> n & 1) != 0);
            pins_->SetBit(ClockPin, true);
            pins_->SetBit(ClockPin, false);
        }
        // The load line rises only after all 16 bits are out, which marks the end of the word; the
        // next word lowers it again.
        pins_->SetBit(LoadPin, true);
    }
}

void ADCControlBrivo::SaveBlock(int address)
{
    // With no good read behind the block, the save is skipped silently and the EEPROM keeps its
    // contents. Loading into the ADC has no such condition.
    if (blockValid_)
        eeprom_->WriteBytes(address, BlockBytes, block_.data(), false);
}

}   // namespace VexaCore
