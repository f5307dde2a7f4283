#pragma once

#include <array>
#include <atomic>

#include "VexaExport.h"
#include "camera/controls/blacklevel/IADCControl.h"
#include "core/events/ObserverClass.h"

namespace VexaCore {

class ICameraIO;
class IBlackLevelControl;
class IEEPDevice;
class IExposureSettings;
class IFX2Device;
class IKvDevice;
class IParDevice;
class IPreviewControl;

// The analogue front end of the Brivo family. The ADC's 16-byte configuration lives in the
// camera EEPROM, one block for normal read-out at address 10 and one for preview at 26: eight
// 16-bit words, high byte first, each one serial write to the ADC. AssertADC reads the block of
// the current mode and loads it into the ADC over port 0 of the bridge (pin 6 the clock, pin 5
// the data, pin 2 the load line: 51 pin commands a word, 408 a block). The preview gain (byte
// 5, bits 0-5) and offset (byte 11, negative when bit 0 of byte 10 is set) come from the block.
//
// It follows the camera: a preview change sets the parallel mode, saves the block being left
// (while automatic black level is on), reads and loads the new mode's block and re-applies the
// binning; a binning change writes the bins to Brivo register 8 (twice) and sets the parallel
// mode; switching automatic black level off saves the current block, as does Shutdown while it
// is on. So the offset the automatic black level found stays in the EEPROM for the next time.
//
// The block is saved only while it holds what was read for its mode: a flag, false until the
// first good read, set by a good read and cleared by a failed one. Without it a failed read
// would leave the other mode's block (or zeros) in the buffer, and the next save would write it
// over this mode's calibration. A failed read logs
// "ADCControlBrivo::AssertADC - EEPROM Read Failed %d" with the address, and the block is still
// loaded and decoded as it stands. EEPROM writes and pin commands are not checked.
//
// Locks: the handlers run on the thread that raised the event (the facade's, or the thread that
// changed the binning), and the exposure control calls SetPreviewOffset on its own thread while
// it holds the camera I/O lock. Every operation and handler does its device work as one action
// through ICameraIO::PerformAction, so it never meets an image download on the bridge; the lock
// is recursive, so a caller that holds it already goes straight on. The block is touched only
// under that lock. The preview gain and offset are atomics, read without it.
//
// Subscriptions: made in the constructor through ObserverClass, which removes them when the
// control goes; the publishers (the preview control, the black-level control, the exposure
// settings) must outlive it, as must the I/O lock and the devices. All are borrowed from the
// camera, which owns this control. Not copyable: a copy would share the subscriptions.
class VEXA_API ADCControlBrivo : public IADCControl, private ObserverClass
{
public:
    static constexpr int BlockBytes = 16;
    static constexpr int NormalAddress = 10;
    static constexpr int PreviewAddress = 26;
    static constexpr int ReadTimeoutMs = 60000;
    static constexpr int BinningRegister = 8;
    static constexpr int LoadPin = 2;
    static constexpr int DataPin = 5;
    static constexpr int ClockPin = 6;

    using Block = std::array<unsigned char, BlockBytes>;

    ADCControlBrivo(ICameraIO* io, IEEPDevice* eeprom, IParDevice* par, IKvDevice* registers,
                    IFX2Device* pins, IPreviewControl* preview, IBlackLevelControl* blackLevel,
                    IExposureSettings* settings);
    ~ADCControlBrivo() override;
    ADCControlBrivo(const ADCControlBrivo&) = delete;
    ADCControlBrivo& operator=(const ADCControlBrivo&) = delete;

    void Shutdown() override;
    void AssertADC() override;
    int GetPreviewGain() const override;
    void SetPreviewGain(int gain) override;
    int GetPreviewOffset() const override;
    // Writes the offset into the block (sign into bit 0 of byte 10, magnitude into byte 11) and
    // loads the block; the stored offset is left for SetPreviewOffsetValue.
    void SetPreviewOffset(int offset) override;
    void SetPreviewOffsetValue(int value) override;
    // The offset for a black level off by level, in single precision: volts = level x 2000 /
    // 65535; factor = 6 / ((63 - gain) x 5 / 63 + 1); steps = volts / factor x 255 / 300,
    // truncated; the answer is offset - steps within -255 to 255.
    int GetPreviewOffsetAdjustment(int level) const override;

private:
    // --- Device work, under the I/O lock ---
    void DoShutdown();
    void DoAssertADC();
    void DoSetPreviewOffset(int offset);
    void DoPreviewUpdated();
    void DoBinningUpdated();
    void DoBlackLevelUpdated();

    // --- Event handlers ---
    void OnPreviewUpdated();
    void OnBinningUpdated();
    void OnBlackLevelUpdated();

    int CurrentAddress() const;
    void ReadBlock();
    void LoadBlock();
    // Saves the block at address, only while it holds what was read for its mode.
    void SaveBlock(int address);
    void Decode();

    Block block_{};
    bool blockValid_ = false;
    ICameraIO* io_;
    IEEPDevice* eeprom_;
    IParDevice* par_;
    IKvDevice* registers_;
    IFX2Device* pins_;
    IPreviewControl* preview_;
    IBlackLevelControl* blackLevel_;
    IExposureSettings* settings_;
    std::atomic<int> previewGain_{0};
    std::atomic<int> previewOffset_{0};
};

}   // namespace VexaCore
