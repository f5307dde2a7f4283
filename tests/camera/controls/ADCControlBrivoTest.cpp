/*
 * Tests the control that loads a 16-byte block from the Brivo camera's EEPROM into its ADC and
 * keeps it in step with the camera's mode. The fixture builds the control with its preview,
 * binning and black level parts; tests change those parts and read the resulting bridge traffic as
 * short text lines. AssertADC has to load a block before a save can happen. After that a preview
 * change saves the block being left if adjustment is allowed, loads the other one and writes the
 * bins again, all under the IO lock.
 */
#include "camera/controls/blacklevel/ADCControlBrivo.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/controls/blacklevel/BlackLevelControlBrivo.h"
#include "camera/controls/preview/PreviewControl.h"
#include "device/eeprom/EEPDevice.h"
#include "device/fx2/ParModes.h"
#include "exposure/records/ExposureSettings.h"
#include "sim/usb/SimBrivoAdc.h"
#include "support/camera/Fx2ControlFixture.h"
#include "support/common/LockHolder.h"

using namespace VexaCore;
using namespace VexaTest;
using Block = ADCControlBrivo::Block;

namespace {

// The two blocks in the camera's EEPROM: normal read-out at 10, preview at 26.
const Block Normal = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xC7, 0xDE, 0xF0,
                      0x0F, 0x1E, 0xA5, 0x20, 0x3C, 0x4B, 0x5A, 0x69};
// Differs from the normal block in every byte, so a load from or a save to the wrong place shows.
// Byte 5, 3F, gives gain 63, and bytes 10 and 11, 5A 7D, give offset 125.
const Block Preview = {0x21, 0x43, 0x65, 0x87, 0xA9, 0x3F, 0xED, 0x0F,
                       0xF0, 0xE1, 0x5A, 0x7D, 0xC3, 0xB4, 0xA5, 0x96};

// Joins the bytes in pairs, high byte first, as the ADC receives them: 12 34 becomes 0x1234, and a
// block gives 8 words.
std::vector<uint16_t> Words(const Block& block)
{
    std::vector<uint16_t> words;
    for (size_t i = 0; i < block.size(); i += 2)
        words.push_back(static_cast<uint16_t>(block[i] << 8 | block[i + 1]));
    return words;
}

// The lengths are compared first, so memcmp never reads past the end of the mode's data.
bool Is(const std::vector<uint8_t>& blob, ParModeInitDataType type)
{
    int length = 0;
    const unsigned char* block = ParModes::App.GetInitData(type, &length);
    return blob.size() == static_cast<size_t>(length) &&
        std::memcmp(blob.data(), block, blob.size()) == 0;
}

}   // namespace

// Owns the control together with the parts it listens to, so a test can change a part and see what
// the control does in response.
class ADCControl : public Fx2ControlFixture
{
protected:
    void TearDown() override
    {
        // The parts hold pointers into the rig, so they go before the base class is torn down.
        EndAdc();
        Fx2ControlFixture::TearDown();
    }

    // A Brivo rig with both blocks in its EEPROM and the camera's parts the control follows; the
    // control itself when make is set.
    Fx2CameraRig& BeginAdc(bool make = true)
    {
        EndAdc();
        Fx2CameraRig& rig = Begin(VexaCameraType::CameraTypeBrivo);
        // Tests that need other bytes may overwrite these after the control is made, since
        // AssertADC reads the EEPROM at the time of the call.
        rig.Board().WithI2C([](VexaSim::SimFx2I2C& i2c) {
            std::copy(Normal.begin(), Normal.end(), i2c.Eeprom().begin() + 10);
            std::copy(Preview.begin(), Preview.end(), i2c.Eeprom().begin() + 26);
        });
        eeprom = std::make_unique<EEPDevice>(&rig.devices->i2c);
        preview = std::make_unique<PreviewControl>();
        blackLevel = std::make_unique<BlackLevelControlBrivo>();
        settings = std::make_unique<ExposureSettings>(&rig.details, preview.get());
        if (make)
            adc = MakeAdc();
        return rig;
    }

    std::unique_ptr<ADCControlBrivo> MakeAdc()
    {
        Fx2CameraRig& rig = Rig();
        return std::make_unique<ADCControlBrivo>(&rig.io, eeprom.get(), &rig.devices->par,
                                                 &rig.devices->kv, &rig.devices->fx2, preview.get(),
                                                 blackLevel.get(), settings.get());
    }

    void EndAdc()
    {
        // The control goes first because it listens to the others and was given raw pointers to
        // them. The settings go before the preview control they were built on.
        adc.reset();
        settings.reset();
        blackLevel.reset();
        preview.reset();
        eeprom.reset();
    }

    VexaSim::SimBrivoAdc& Adc() { return *Rig().Controller().Adc(); }

    // Copies the bytes straight out of the simulated memory, so looking at them adds nothing to
    // the bridge traffic.
    std::vector<uint8_t> Eeprom(int address, int length)
    {
        return Rig().Board().WithI2C([&](VexaSim::SimFx2I2C& i2c) {
            return std::vector<uint8_t>(i2c.Eeprom().begin() + address,
                                        i2c.Eeprom().begin() + address + length);
        });
    }

    // The bridge traffic in short: "mode fast" or "mode slow" for a parallel mode blob, "write
    // <address>" for an EEPROM page write, "read <address> <length>" for an EEPROM read, "pins
    // <n>" for a run of n pin commands, "Kv <frame>" for a register write.
    std::vector<std::string> Trace()
    {
        std::vector<std::string> trace;
        int pins = 0;
        // Keeps the last EEPROM address set. A read takes two transfers, a 3-byte write with the
        // address and then the read itself, whose trace line gets its address from here.
        int pointer = -1;
        auto endPins = [&] {
            if (pins > 0)
                trace.push_back("pins " + std::to_string(pins));
            pins = 0;
        };
        for (const VexaSim::SimBridgeCommand& c : Rig().Bridge().Commands()) {
            // Pin commands are only counted. The next command of another kind closes the run, so
            // two ADC loads with something between them show as two entries.
            if (c.command == 1) {
                ++pins;
                continue;
            }
            endPins();
            char text[64] = "";
            if (c.command == 8) {
                std::snprintf(text, sizeof text, "mode %s",
                              Is(c.payload, ParModeInitDataType::InitQFast)       ? "fast"
                                  : Is(c.payload, ParModeInitDataType::InitQSlow) ? "slow"
                                                                                  : "other");
            } else if (c.command == 4 && !c.payload.empty() && c.payload[0] == 0xA2 &&
                       c.payload.size() >= 3) {
                // The address comes high byte first: A2 00 1A sets 26.
                pointer = c.payload[1] << 8 | c.payload[2];
                if (c.payload.size() == 3)
                    continue;   // the pointer of a read
                std::snprintf(text, sizeof text, "write %d", pointer);
            } else if (c.command == 4 && !c.payload.empty() && c.payload[0] == 0xA3) {
                std::snprintf(text, sizeof text, "read %d %u", pointer, c.inLength);
            } else if (c.command == 6 && c.payload.size() == 2) {
                std::snprintf(text, sizeof text, "Kv %02X %02X", c.payload[0], c.payload[1]);
            } else {
                std::snprintf(text, sizeof text, "command %d", c.command);
            }
            trace.push_back(text);
        }
        // A run at the very end has no later command to close it.
        endPins();
        return trace;
    }

    // Members are destroyed in reverse order, so the control would go first here too, before the
    // parts it points to.
    std::unique_ptr<EEPDevice> eeprom;
    std::unique_ptr<PreviewControl> preview;
    std::unique_ptr<BlackLevelControlBrivo> blackLevel;
    std::unique_ptr<ExposureSettings> settings;
    std::unique_ptr<ADCControlBrivo> adc;
};

TEST_F(ADCControl, TheBlockGivesThePreviewGainAndSignedOffset)
{
    struct Row
    {
        uint8_t byte5;
        uint8_t byte10;
        uint8_t byte11;
        int gain;
        int offset;
    };
    // The gain is the low six bits of byte 5: C7 gives 7 and 40 gives 0. The lowest bit of byte 10
    // is the sign and byte 11 the magnitude: 01 20 is -32, while FE FF is 255 because that bit is
    // clear.
    for (const Row& row : {Row{0xC7, 0x01, 0x20, 7, -32}, Row{0x3F, 0xFE, 0xFF, 63, 255},
                           Row{0x40, 0x03, 0x00, 0, 0}}) {
        SCOPED_TRACE(row.byte5);
        BeginAdc();
        Rig().Board().WithI2C([&](VexaSim::SimFx2I2C& i2c) {
            // The normal block starts at 10, so 15, 20 and 21 are its bytes 5, 10 and 11.
            i2c.Eeprom()[15] = row.byte5;
            i2c.Eeprom()[20] = row.byte10;
            i2c.Eeprom()[21] = row.byte11;
        });

        adc->AssertADC();

        EXPECT_EQ(adc->GetPreviewGain(), row.gain);
        EXPECT_EQ(adc->GetPreviewOffset(), row.offset);
    }
}

TEST_F(ADCControl, AssertADCReadsTheModesBlockAndShiftsItIntoTheADCWordByWord)
{
    for (bool inPreview : {false, true}) {
        SCOPED_TRACE(inPreview);
        // The control is made late here, so that setting the mode does not already cause a load
        // and AssertADC accounts for all the traffic.
        Fx2CameraRig& rig = BeginAdc(false);
        preview->SetIsPreview(inPreview);   // before the control listens
        adc = MakeAdc();

        adc->AssertADC();

        const int address = inPreview ? 26 : 10;
        // The 8 words take 408 pin commands, which is 51 for each 16-bit word.
        EXPECT_EQ(
            Trace(),
            (std::vector<std::string>{"read " + std::to_string(address) + " 16", "pins 408"}));
        EXPECT_EQ(Adc().Words(), Words(inPreview ? Preview : Normal));
        for (const VexaSim::SimBridgeCommand& c : rig.Bridge().Commands()) {
            if (c.command == 4) {
                // Covers both transfers of the read, the one that sets the address and the one
                // that fetches the data.
                EXPECT_EQ(c.timeout, 60000u);
            }
        }
        EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
    }
}

TEST_F(ADCControl, SetPreviewOffsetWritesSignAndMagnitudeAndReloadsButKeepsTheValue)
{
    struct Row
    {
        int offset;
        uint16_t word5;   // bytes 10 and 11 as the ADC gets them
    };
    BeginAdc();
    adc->AssertADC();   // bytes 10 and 11: A5 20
    ASSERT_EQ(adc->GetPreviewOffset(), -32);
    // The sign goes into the lowest bit of byte 10 and its other bits stay: A5 for a negative
    // offset, A4 otherwise. The magnitude keeps its low eight bits and is not clamped: 300 is
    // 0x12C and leaves 2C, and INT_MIN leaves 00 with the sign set.
    for (const Row& row : {Row{-5, 0xA505}, Row{5, 0xA405}, Row{300, 0xA42C}, Row{INT_MIN, 0xA500},
                           Row{0, 0xA400}}) {
        SCOPED_TRACE(row.offset);
        Rig().ClearTraffic();
        Adc().ClearWords();

        adc->SetPreviewOffset(row.offset);

        EXPECT_EQ(Trace(), std::vector<std::string>{"pins 408"});
        ASSERT_EQ(Adc().Words().size(), 8u);
        EXPECT_EQ(Adc().Words()[5], row.word5);
        EXPECT_EQ(Adc().Words()[0], 0x1234) << "the rest of the block is as read";
        // SetPreviewOffset changes the loaded block only, so the getter still gives what the read
        // decoded. SetPreviewOffsetValue, used below, is the call that changes this value.
        EXPECT_EQ(adc->GetPreviewOffset(), -32);
    }
    adc->SetPreviewOffsetValue(-5);
    EXPECT_EQ(adc->GetPreviewOffset(), -5);
    adc->SetPreviewGain(40);
    EXPECT_EQ(adc->GetPreviewGain(), 40);
    EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
}

TEST_F(ADCControl, SetPreviewOffsetGoesStraightOnOnAThreadThatHoldsTheLock)
{
    Fx2CameraRig& rig = BeginAdc();
    adc->AssertADC();
    rig.ClearTraffic();
    rig.io.Lock();   // as the exposure thread holds it

    // Works only because the lock can be taken again by the thread that holds it; a call that
    // waited would hang here.
    adc->SetPreviewOffset(-7);

    rig.io.Unlock();
    EXPECT_EQ(Trace(), std::vector<std::string>{"pins 408"});
    EXPECT_TRUE(rig.io.Balanced());
}

TEST_F(ADCControl, TheOffsetAdjustmentIsWorkedOutInSinglePrecision)
{
    struct Row
    {
        int gain;
        int offset;
        int level;
        int result;
    };
    // The level is scaled down, more strongly at the higher gains, subtracted from the offset and
    // limited to -255 to 255. Level 1000 takes off 25 at gain 0 but only 4 at gain 63. So offset
    // 200 becomes 175, and -250 stops at -255 instead of reaching -275. The rows with the extreme
    // integers show that nothing wraps around.
    const Row rows[] = {
        {7, -32, 0, -32},           {63, 0, 1000, -4},
        {0, 0, 1000, -25},          {0, 0, 65535, -255},
        {0, 0, -65535, 255},        {16, 0, 4841, -99},   // double: -98
        {21, 0, 6939, -129},   // double: -130
        {0, 200, 1000, 175},        {0, -250, 1000, -255},
        {0, INT_MAX, INT_MIN, 255}, {INT_MIN, INT_MIN, INT_MAX, -255},
    };
    BeginAdc();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.gain) + ", " + std::to_string(row.offset) + ", " +
                     std::to_string(row.level));
        adc->SetPreviewGain(row.gain);
        adc->SetPreviewOffsetValue(row.offset);
        EXPECT_EQ(adc->GetPreviewOffsetAdjustment(row.level), row.result);
    }
    // Neither the two setters nor the calculation may send anything to the camera.
    EXPECT_EQ(Trace(), std::vector<std::string>{});
}

TEST_F(ADCControl, TheBinsGoToRegisterEightTwice)
{
    struct Row
    {
        int x;
        int y;
        std::string frame;
    };
    BeginAdc();
    // The value is the y bin less one from bit 8 up and the x bin less one from bit 4 up. For x 4
    // and y 3 this is 0x230, sent to register 8 as 82 30.
    for (const Row& row : {Row{1, 1, "Kv 80 00"}, Row{2, 1, "Kv 80 10"}, Row{1, 2, "Kv 81 00"},
                           Row{2, 2, "Kv 81 10"}, Row{4, 3, "Kv 82 30"}}) {
        SCOPED_TRACE(row.frame);
        Rig().ClearTraffic();

        settings->SetBinning(row.x, row.y);

        EXPECT_EQ(Trace(), (std::vector<std::string>{row.frame, row.frame}));
    }
    EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
}

TEST_F(ADCControl, TheFastParallelModeIsOnlyForUnbinnedPreviewInUSBFastMode)
{
    struct Row
    {
        const char* name;
        bool fastMode;
        int x;
        int y;
        bool intoPreview;   // the step is a preview change, else a binning change
        std::vector<std::string> modes;
    };
    // The fast mode needs preview, USB fast mode and 1 x 1 binning together, and each row after
    // the first takes one of them away.
    const Row rows[] = {
        {"into preview, fast, 1 x 1", true, 1, 1, true, {"mode fast"}},
        {"into preview, fast, 2 x 1", true, 2, 1, true, {}},
        {"into preview, fast, 1 x 2", true, 1, 2, true, {}},
        {"into preview, slow, 1 x 1", false, 1, 1, true, {}},
        {"out of preview, fast", true, 1, 1, false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BeginAdc();
        preview->SetUseUSBFastMode(row.fastMode);
        settings->SetBinning(row.x, row.y);
        Rig().ClearTraffic();

        if (row.intoPreview)
            preview->SetIsPreview(true);
        else
            settings->SetBinning(row.x, row.y);

        std::vector<std::string> modes;
        // Keeps the mode entries only, since a preview change also loads a block and writes the
        // bins.
        for (const std::string& step : Trace())
            if (step.rfind("mode", 0) == 0)
                modes.push_back(step);
        EXPECT_EQ(modes, row.modes) << "the slow mode is already loaded";
    }

    // Binning a fast preview goes back to the slow mode, and unbinning to the fast one.
    BeginAdc();
    preview->SetUseUSBFastMode(true);
    preview->SetIsPreview(true);
    Rig().ClearTraffic();
    settings->SetBinning(2, 2);
    // The same binning again writes the bins once more but sends no mode, because the slow one is
    // already loaded.
    settings->SetBinning(2, 2);
    settings->SetBinning(1, 1);
    EXPECT_EQ(Trace(),
              (std::vector<std::string>{"Kv 81 10", "Kv 81 10", "mode slow", "Kv 81 10", "Kv 81 10",
                                        "Kv 80 00", "Kv 80 00", "mode fast"}));
}

TEST_F(ADCControl, APreviewChangeSavesTheBlockLeftLoadsTheNewOneAndReappliesTheBins)
{
    Fx2CameraRig& rig = BeginAdc();
    adc->AssertADC();
    preview->SetUseUSBFastMode(true);
    settings->SetBinning(2, 1);
    blackLevel->SetAllowAdjustment(true);
    adc->SetPreviewOffset(-9);   // the normal block's offset, as the black level found it
    rig.ClearTraffic();
    Adc().ClearWords();

    preview->SetIsPreview(true);

    // The block being left has to be saved before the read replaces it in memory. Saving takes two
    // writes because the block crosses a 16-byte page boundary: 10 to 15, then 16 to 25. No mode
    // entry appears, as 2 x 1 binning keeps the slow mode.
    EXPECT_EQ(Trace(),
              (std::vector<std::string>{"write 10", "write 16", "read 26 16", "pins 408",
                                        "Kv 80 10", "Kv 80 10"}));
    EXPECT_EQ(Adc().Words(), Words(Preview));
    Block saved = Normal;
    // An offset of -9 needs the sign bit, which A5 already has, and 9 as the magnitude.
    saved[10] = 0xA5;
    saved[11] = 9;
    EXPECT_EQ(Eeprom(10, 16), std::vector<uint8_t>(saved.begin(), saved.end()));
    EXPECT_EQ(adc->GetPreviewOffset(), 125) << "decoded from the preview block";

    rig.ClearTraffic();
    settings->SetBinning(1, 1);
    preview->SetIsPreview(false);

    // Unbinning gives the first three entries and leaving preview the rest, with the slow mode
    // loaded before the EEPROM and the ADC are used. The preview block, 26 to 41, is split at 32.
    EXPECT_EQ(
        Trace(),
        (std::vector<std::string>{"Kv 80 00", "Kv 80 00", "mode fast", "mode slow", "write 26",
                                  "write 32", "read 10 16", "pins 408", "Kv 80 00", "Kv 80 00"}));
    // No offset was set in preview, so saving that block puts the same bytes back.
    EXPECT_EQ(Eeprom(26, 16), std::vector<uint8_t>(Preview.begin(), Preview.end()));
    EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
}

TEST_F(ADCControl, WithAdjustmentOffAPreviewChangeWritesNothing)
{
    Fx2CameraRig& rig = BeginAdc();
    adc->AssertADC();
    rig.ClearTraffic();

    preview->SetIsPreview(true);
    preview->SetIsPreview(false);

    // Loads and bins go out as they do with adjustment on; only the two page writes before each
    // read are absent.
    EXPECT_EQ(Trace(),
              (std::vector<std::string>{"read 26 16", "pins 408", "Kv 80 00", "Kv 80 00",
                                        "read 10 16", "pins 408", "Kv 80 00", "Kv 80 00"}));
}

TEST_F(ADCControl, AdjustmentOffAndShutdownSaveTheCurrentBlockOnlyWhenTheyShould)
{
    Fx2CameraRig& rig = BeginAdc();
    adc->AssertADC();
    rig.ClearTraffic();

    blackLevel->SetAllowAdjustment(true);
    EXPECT_EQ(Trace(), std::vector<std::string>{}) << "switching it on writes nothing";
    adc->Shutdown();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"write 10", "write 16"}));

    rig.ClearTraffic();
    // Switching adjustment off saves again even though Shutdown has just done so.
    blackLevel->SetAllowAdjustment(false);
    EXPECT_EQ(Trace(), (std::vector<std::string>{"write 10", "write 16"}));

    rig.ClearTraffic();
    adc->Shutdown();
    EXPECT_EQ(Trace(), std::vector<std::string>{}) << "adjustment is off";

    // In preview the preview block is the current one.
    blackLevel->SetAllowAdjustment(true);
    preview->SetIsPreview(true);
    // Going into preview has just saved the normal block, and clearing leaves only the writes of
    // Shutdown to be seen.
    rig.ClearTraffic();
    adc->Shutdown();
    EXPECT_EQ(Trace(), (std::vector<std::string>{"write 26", "write 32"}));
    EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
}

TEST_F(ADCControl, AFailedReadNeverSavesTheOtherModesBlockOverThisOnes)
{
    Fx2CameraRig& rig = BeginAdc();
    adc->AssertADC();
    blackLevel->SetAllowAdjustment(true);
    rig.ClearTraffic();
    // Going into preview: two page writes of the normal block, then the read's pointer.
    rig.Board().WithI2C([](VexaSim::SimFx2I2C& i2c) { i2c.NakAccess(3); });

    Adc().ClearWords();
    // The refused third access makes the read fail, so memory still holds the normal block
    // although the mode is now preview.
    preview->SetIsPreview(true);
    EXPECT_EQ(log.Count("ADCControlBrivo::AssertADC - EEPROM Read Failed 26"), 1u);
    EXPECT_EQ(Adc().Words(), Words(Normal)) << "the block is loaded as it stands";
    // Saving on the way out would now put the normal bytes at 26, so this change must skip the
    // save.
    preview->SetIsPreview(false);
    // The normal block has been read again by now, so this save goes to 10 and changes no byte.
    blackLevel->SetAllowAdjustment(false);
    adc->Shutdown();

    EXPECT_EQ(Eeprom(10, 16), std::vector<uint8_t>(Normal.begin(), Normal.end()));
    EXPECT_EQ(Eeprom(26, 16), std::vector<uint8_t>(Preview.begin(), Preview.end()));
    EXPECT_EQ(log.Count("EEPROM Read Failed"), 1u);
    const auto writes =
        rig.Board().WithI2C([](VexaSim::SimFx2I2C& i2c) { return i2c.EepromWrites(); });
    // The addresses are checked as well as the contents, which would not reveal a write of equal
    // bytes.
    for (const VexaSim::SimFx2I2C::EepromWrite& write : writes)
        EXPECT_LT(write.address, 26) << "nothing is written over the preview block";
}

TEST_F(ADCControl, ShutdownBeforeAnyReadWritesNothing)
{
    BeginAdc();
    blackLevel->SetAllowAdjustment(true);
    Rig().ClearTraffic();

    // Adjustment is on, so only the missing read holds the save back. A write here would cover the
    // stored block with bytes that never came from it.
    adc->Shutdown();
    blackLevel->SetAllowAdjustment(false);

    EXPECT_EQ(Trace(), std::vector<std::string>{});
}

TEST_F(ADCControl, APreviewChangeOnAnotherThreadWaitsForTheIOLock)
{
    Fx2CameraRig& rig = BeginAdc();
    adc->AssertADC();
    rig.ClearTraffic();
    LockHolder holder(rig.io);
    holder.WaitUntilHeld();
    // Taken once the holder has the lock, so that the holder's own request is not mistaken for
    // that of the preview change.
    const int locks = rig.io.LockCount();

    std::thread changing([&] { preview->SetIsPreview(true); });
    // Only after the other thread has asked for the lock does an empty bridge show that it is
    // waiting, and not merely that it has yet to start.
    EXPECT_TRUE(WaitUntilAskedForTheLock(locks));
    EXPECT_EQ(rig.Bridge().Commands().size(), 0u) << "nothing was sent";

    holder.Release();
    changing.join();
    EXPECT_EQ(Trace().front(), "read 26 16");
    EXPECT_EQ(UnlockedTraffic(), std::vector<std::string>{});
}

TEST_F(ADCControl, ADeletedControlHearsNothingMore)
{
    Fx2CameraRig& rig = BeginAdc();
    adc->AssertADC();
    blackLevel->SetAllowAdjustment(true);
    adc.reset();
    // Traffic is cleared and the locks are counted after the control is gone, so only the changes
    // below could add to them.
    rig.ClearTraffic();
    const int locks = rig.io.LockCount();

    preview->SetIsPreview(true);
    blackLevel->SetAllowAdjustment(false);
    settings->SetBinning(2, 2);

    EXPECT_EQ(rig.Bridge().Commands().size(), 0u);
    // An unchanged count shows that the changes did not even ask for the lock.
    EXPECT_EQ(rig.io.LockCount(), locks);
}
