/*
 * Runs the Brivo camera's start-up, error recovery, deletion and exposure against a simulated
 * board and checks both the camera's values and the traffic on the wire. A test changes fields of
 * the EEPROM image or the state of the board, then Make writes that image into the simulator and
 * builds the camera, whose constructor does the whole start-up. Order matters: Fresh gives a new
 * powered board, changes come next, Make last. Recorded sleeps, log lines and bridge commands then
 * show which steps ran and in what order.
 */
#include "camera/fx2/VexaCameraBrivo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "camera/control/VexaCameraControlBrivo.h"
#include "camera/controls/blacklevel/IBlackLevelControl.h"
#include "camera/controls/guiding/GuidingControlBrivo.h"
#include "camera/controls/preview/IPreviewControl.h"
#include "device/fx2/ParModes.h"
#include "exposure/fixups/IPostProcessor.h"
#include "exposure/records/IImageInfo.h"
#include "exposure/threads/IExposureInfo.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimBrivoEeprom.h"
#include "sim/usb/SimFx2Bridge.h"
#include "sim/usb/SimFx2I2C.h"
#include "sim/usb/SimFx2ImageStream.h"
#include "sim/usb/SimFx2Ports.h"
#include "support/camera/PowerUpCameraFixture.h"
#include "support/common/RecordingLog.h"

using namespace VexaCore;
using namespace VexaTest;
using VexaSim::SimBrivoEeprom;
using VexaSim::SimCallKind;
using VexaSim::SimFx2Family;

namespace {

constexpr uint16_t BrivoProductID = 0xDF2F;
// With this input high the start-up finds the bus settled at its first look and does no settle
// rounds.
constexpr uint8_t SettledPin = 0x40;   // port 0 pin 6

class VexaCameraBrivoTest : public PowerUpCameraFixture
{
protected:
    // A test with a single camera can go straight to its changes and Make; tests with rows call
    // Fresh again for each row.
    void SetUp() override { Fresh(); }
    void TearDown() override
    {
        Finish();
        PowerUpCameraFixture::TearDown();
    }

    // A camera just powered up and settled, its EEPROM seeded from eeprom when it is made.
    void Fresh()
    {
        // Ends the previous camera and board first, so it may be called any number of times. It
        // leaves the EEPROM image alone: fields changed for one row carry over to the next unless
        // they are set again.
        Finish();
        Start(BrivoProductID, SimFx2Family::Brivo);
        ASSERT_NE(device, nullptr);
        Board().WithPorts([](VexaSim::SimFx2Ports& ports) { ports.SetInputs(0, SettledPin); });
    }
    void Finish()
    {
        // The camera goes before the board it talks to, and its deletion must release the USB
        // interface, which the growing count shows. A test that has already deleted its camera
        // skips this check.
        if (camera != nullptr) {
            const int released = bus.CountCalls(SimCallKind::ReleaseInterface);
            camera.reset();
            EXPECT_GT(bus.CountCalls(SimCallKind::ReleaseInterface), released);
        }
        End();
    }
    // The image is written here and not in Fresh, so that a test can still change its fields in
    // between. With seed false the EEPROM stays as the test has prepared it.
    void Make(bool seed = true)
    {
        if (seed)
            Board().WithI2C([this](VexaSim::SimFx2I2C& i2c) { eeprom.SeedInto(i2c); });
        camera = std::make_unique<VexaCameraBrivo>(&handle, Device());
    }
    // The reads of the information block.
    std::vector<EepromRead> BlockReads() const
    {
        std::vector<EepromRead> reads;
        for (const EepromRead& read : EepromReads())
            if (read.address == SimBrivoEeprom::BlockAddress)
                reads.push_back(read);
        return reads;
    }
    static std::vector<int> Lengths(const std::vector<EepromRead>& reads)
    {
        std::vector<int> lengths;
        for (const EepromRead& read : reads)
            lengths.push_back(read.length);
        return lengths;
    }

    // Reads of the I2C command port 0x40 (acknowledged or not).
    int PortReads() const
    {
        int reads = 0;
        // Bridge command 4 with the I2C address byte first in its payload: 0x40 shifted left by
        // one, plus the read bit, is 0x81. Writes to the same port carry 0x80 and are not counted.
        for (const VexaSim::SimBridgeCommand& c : device->bridge->Commands())
            if (c.command == 4 && !c.payload.empty() &&
                c.payload[0] == (VexaSim::SimFx2I2C::CommandPortAddress << 1 | 1))
                ++reads;
        return reads;
    }
    // Which named parallel mode each loaded block is (-1: none of them, e.g. a list entry).
    std::vector<int> NamedModes() const
    {
        std::vector<int> types;
        // Blocks are recognised by their bytes, since nothing on the wire names them. A block
        // equal to none of the three tables stays at -1.
        for (const std::vector<uint8_t>& block : ModeBlocks()) {
            int type = -1;
            for (ParModeInitDataType t : {ParModeInitDataType::Init, ParModeInitDataType::InitQFast,
                                          ParModeInitDataType::InitQSlow}) {
                int length = 0;
                const unsigned char* data = ParModes::App.GetInitData(t, &length);
                if (data != nullptr && block == std::vector<uint8_t>(data, data + length))
                    type = static_cast<int>(t);
            }
            types.push_back(type);
        }
        return types;
    }
    static long Count(const std::vector<int>& values, int value)
    {
        return std::count(values.begin(), values.end(), value);
    }

    int handle = 0;
    SimBrivoEeprom eeprom;
    std::unique_ptr<VexaCameraBrivo> camera;
};

// A null part also gives false, so the check covers a control that was never created.
template <class T, class U>
bool Is(U* part)
{
    return dynamic_cast<T*>(part) != nullptr;
}

}   // namespace

TEST_F(VexaCameraBrivoTest, StartUpReadsTheBlockAndSetsTheFixedDetails)
{
    eeprom.identity = 0x12345678;
    eeprom.width = 765;
    eeprom.height = 510;
    eeprom.xPixelSize = 65;
    eeprom.yPixelSize = 74;
    eeprom.preCharge = 3;
    eeprom.capabilities = 0x01;
    RecordingLog log;
    Platform::ScopedSleepRecorder sleeps;
    Make();

    ASSERT_TRUE(camera->IsInit());
    EXPECT_TRUE(log.Contains("Brivo:"));
    IVexaCameraDetails* details = camera->GetCameraDetails();
    // The serial number is the low three bytes of the identity in decimal: 0x345678 is 3430008.
    // The top byte, 0x12, does not enter it.
    EXPECT_STREQ(details->GetSerialNumber(), "3430008");
    EXPECT_EQ(camera->GetFlags(), 5);
    EXPECT_EQ(details->GetProtocol(), 0x0102);
    EXPECT_STREQ(details->GetDescription(), "Brivo Camera 2F");
    EXPECT_STREQ(details->GetManufacturer(), "Corvan");
    EXPECT_EQ(details->GetWidth(), 765);
    EXPECT_EQ(details->GetHeight(), 510);
    // The EEPROM holds pixel sizes in tenths, so 65 becomes 6.5 and 74 becomes 7.4.
    EXPECT_FLOAT_EQ(details->GetXPixelSize(), 6.5f);
    EXPECT_FLOAT_EQ(details->GetYPixelSize(), 7.4f);
    EXPECT_EQ(camera->GetExposureSettings()->GetXNum(), 765);
    EXPECT_EQ(camera->GetExposureSettings()->GetYNum(), 510);
    EXPECT_EQ(camera->GetExposureSettings()->GetXBinMax(), 4);
    // Each pre-charge step counts 32, and 3 x 32 is 96.
    EXPECT_EQ(camera->GetPostProcessor()->GetPreChargeOffset(), 96);
    EXPECT_EQ(camera->GetBlackLevelControl()->GetBlackLevelOptimum(), 1500);

    // Each block read from 42 with a minute's time-out; "Brivo Camera 2F" ends past the
    // first 14 bytes, so the second read is 28.
    const std::vector<EepromRead> reads = BlockReads();
    // The description starts at byte 2, so its 15 characters end with a terminator at byte 17 and
    // need reads of 14 and 28. The manufacturer starts at 18 and is first read up to 18 + 11 = 29,
    // which takes in its terminator at 24. The fields start at 25 and are read up to 25 + 10 = 35.
    EXPECT_EQ(Lengths(reads), (std::vector<int>{14, 28, 29, 35}));
    for (const EepromRead& read : reads)
        EXPECT_EQ(read.timeout, 60000u);

    // The order on the wire: the identity probe (5, 8, 10), the pin set-up's ADC load (10), the
    // block, the second ADC load, the colour block.
    std::vector<int> addresses;
    for (const EepromRead& read : EepromReads())
        addresses.push_back(read.address);
    EXPECT_EQ(addresses, (std::vector<int>{5, 8, 10, 10, 42, 42, 42, 42, 10, 1000}));
    // The list entry, then the named block of type 2.
    const std::vector<int> modes = NamedModes();
    EXPECT_EQ(modes, (std::vector<int>{-1, static_cast<int>(ParModeInitDataType::InitQSlow)}));
    // After the pin set-up: 200, then 2000.
    const std::vector<int> timeouts = ParallelTimeouts();
    ASSERT_GE(timeouts.size(), 2u);
    // Only the last two are compared, because the pin set-up before them may set time-outs of its
    // own.
    EXPECT_EQ(std::vector<int>(timeouts.end() - 2, timeouts.end()), (std::vector<int>{200, 2000}));

    // The set-up sleeps: the port set-up, then the two time-outs.
    ASSERT_GE(sleeps.Sleeps().size(), 3u);
    EXPECT_EQ(std::vector<int>(sleeps.Sleeps().begin(), sleeps.Sleeps().begin() + 3),
              (std::vector<int>{200, 200, 200}));

    EXPECT_TRUE(Is<VexaCameraControlBrivo>(camera->GetCameraControl()));
    EXPECT_TRUE(Is<GuidingControlBrivo>(camera->GetGuidingControl()));
    EXPECT_NE(camera->GetExposureInfo(), nullptr);
    EXPECT_FALSE(camera->GetBlackLevelControl()->GetAllowAdjustment());

    // The fixed rows.
    EXPECT_TRUE(details->CanDoContinuousExposures());
    EXPECT_TRUE(details->CanSwitchAmplifier());
    EXPECT_FALSE(details->EnableAmpBeforeLongExposure());
    EXPECT_TRUE(details->DisableAmpAfterClearCCD());
    EXPECT_FALSE(details->DisableAmpAfterExposure());
    EXPECT_TRUE(details->CanAbortExposureBeforeDownload());
    EXPECT_FALSE(details->ClearVRegBeforeDownload(100000));
    EXPECT_EQ(details->ClearVRegMS(), 0);
    EXPECT_EQ(details->AdjustExposureTimeout(1000), 900);
    EXPECT_FLOAT_EQ(details->CameraTimedExposureLimit(), 0.11f);
    EXPECT_FALSE(details->HasFIFO());
    EXPECT_FALSE(details->GetIsInterlaced());
    EXPECT_FALSE(details->HasExternalTrigger());
    EXPECT_FALSE(details->CanSubSample());
    EXPECT_TRUE(details->CanPreview());
    EXPECT_FALSE(details->CanOverlap());
    EXPECT_FALSE(details->HasOverlapMode());
    EXPECT_FALSE(details->HasShutter());
    EXPECT_FALSE(details->HasGPIO());
    EXPECT_FALSE(details->HasFilterWheel());
    EXPECT_FALSE(details->Has8BitMode());
    EXPECT_FALSE(camera->GetExposureSettings()->GetInDarkMode());
    EXPECT_FALSE(camera->GetExposureSettings()->GetIsContinuousExposure());
}

TEST_F(VexaCameraBrivoTest, TheCapabilityByteGivesGuidePortFastModeAndSlowPreCharge)
{
    struct Row
    {
        uint8_t byte;
        bool guidePort;
        bool fastMode;
        bool slowPreCharge;
    };
    // Bit 0 gives the guide port. Bit 1 works the other way round: set, as in 0x06, it takes the
    // fast mode away, and clear, as in 0x01, it leaves it on.
    const Row rows[] = {
        {0x01, true, true, false},
        {0x06, false, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.byte);
        Fresh();
        eeprom.capabilities = row.byte;
        Platform::ScopedSleepRecorder sleeps;
        Make();
        ASSERT_TRUE(camera->IsInit());
        EXPECT_EQ(camera->GetCameraDetails()->HasGuidePort(), row.guidePort);
        EXPECT_EQ(camera->GetPreviewControl()->GetUseUSBFastMode(), row.fastMode);
        EXPECT_EQ(camera->GetExposureSettings()->GetPreChargeInSlowMode(), row.slowPreCharge);
    }
}

TEST_F(VexaCameraBrivoTest, WidthPreChargeAndPixelBytesScale)
{
    struct Row
    {
        int width;
        int8_t preCharge;
        int optimum;
        int offset;
    };
    // Widths 999 and 1000 sit on either side of the step in the optimum from 1500 to 2500. The
    // pre-charge byte is signed: -1 gives -1 x 32 = -32, where an unsigned reading of 255 would
    // give 8160.
    const Row rows[] = {
        {765, 3, 1500, 96},
        {999, 0, 1500, 0},
        {1000, -1, 2500, -32},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        Fresh();
        eeprom.width = row.width;
        eeprom.preCharge = row.preCharge;
        Platform::ScopedSleepRecorder sleeps;
        Make();
        ASSERT_TRUE(camera->IsInit());
        EXPECT_EQ(camera->GetBlackLevelControl()->GetBlackLevelOptimum(), row.optimum);
        EXPECT_EQ(camera->GetPostProcessor()->GetPreChargeOffset(), row.offset);
    }
}

// The block has no length field to go by, so the camera reads a longer stretch until it finds a
// terminator. The rows check that this ends at the buffer's limit however long the texts are.
TEST_F(VexaCameraBrivoTest, TheBlockIsReadToItsTerminatorsWithinTheBuffer)
{
    struct Row
    {
        const char* name;
        std::string description;
        std::string manufacturer;
        std::vector<int> lengths;   // empty: only bounded
        bool cut;
        bool fieldsLost;   // the fields lie beyond the buffer
    };
    // A text's reads grow by 14 until its terminator is in, and the read for the fields may then
    // be shorter than the one before. With "A" and 40 characters the manufacturer starts at 4 and
    // ends at 44: reads of 15, 29 and 43 miss the terminator, 57 has it, and the fields from 45
    // need just 55.
    const Row rows[] = {
        {"short texts", "AB", "C", {14, 16, 17}, false, false},
        {"a description past the first read",
         "Brivo Camera 2F",
         "Corvan",
         {14, 28, 29, 35},
         false,
         false},
        {"a manufacturer past its first read",
         "A",
         std::string(40, 'm'),
         {14, 15, 29, 43, 57, 55},
         false,
         false},
        {"texts of 300 characters", std::string(300, 'd'), std::string(300, 'm'), {}, true, true},
        // The fields start at 249: the bin maxima and the pre-charge lie beyond the buffer.
        {"texts that fill the buffer together",
         std::string(120, 'd'),
         std::string(125, 'm'),
         {14,  28,  42,  56,  70,  84,  98,  112, 126, 134,
          148, 162, 176, 190, 204, 218, 232, 246, 256, 256},
         true,
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        eeprom.description = row.description;
        eeprom.manufacturer = row.manufacturer;
        eeprom.capabilities = 0x01;
        eeprom.width = 640;
        // Log and sleep recorder must exist before Make, since the whole start-up runs inside it.
        RecordingLog log;
        Platform::ScopedSleepRecorder sleeps;
        Make();
        ASSERT_TRUE(camera->IsInit());
        const std::vector<int> lengths = Lengths(BlockReads());
        if (!row.lengths.empty()) {
            EXPECT_EQ(lengths, row.lengths);
        }
        // This bound holds for the 300-character row too, which states no exact lengths.
        for (int length : lengths)
            EXPECT_LE(length, VexaCameraBrivo::BlockLimit);
        EXPECT_EQ(log.Contains("Brivo: Information Block Cut"), row.cut);
        IVexaCameraDetails* details = camera->GetCameraDetails();
        const std::string description = details->GetDescription();
        const std::string manufacturer = details->GetManufacturer();
        // Texts are kept to 99 characters at most. Where the block was cut the camera may have
        // less, so this accepts a shorter beginning of the text but nothing that was not in it;
        // rows with their fields intact are held to the exact text further down.
        EXPECT_EQ(description, row.description.substr(0, std::min<size_t>(99, description.size())));
        EXPECT_EQ(manufacturer,
                  row.manufacturer.substr(0, std::min<size_t>(99, manufacturer.size())));
        if (row.fieldsLost) {
            EXPECT_EQ(details->GetWidth(), 0);
            EXPECT_FLOAT_EQ(details->GetXPixelSize(), 0.0f);
        } else {
            EXPECT_EQ(description, row.description.substr(0, 99));
            EXPECT_EQ(manufacturer, row.manufacturer.substr(0, 99));
            EXPECT_EQ(details->GetWidth(), 640);
            EXPECT_TRUE(details->HasGuidePort());
            EXPECT_FLOAT_EQ(details->GetXPixelSize(), 6.5f);
            // In the cut row with fields, the read from 249 would go to 259 but stops at 256. The
            // width and pixel size still fit, while the values past byte 255 read as 0 instead of
            // 4 and 96.
            EXPECT_EQ(camera->GetExposureSettings()->GetXBinMax(), row.cut ? 0 : 4);
            EXPECT_EQ(camera->GetPostProcessor()->GetPreChargeOffset(), row.cut ? 0 : 96);
        }
    }
}

TEST_F(VexaCameraBrivoTest, ASilentEepromLeavesAnEmptyBlockAndTheCameraStarts)
{
    Board().WithI2C([this](VexaSim::SimFx2I2C& i2c) {
        eeprom.SeedInto(i2c);
        // -1 keeps the EEPROM silent for good, not for a number of tries.
        i2c.SilenceEeprom(-1);
    });
    Platform::ScopedSleepRecorder sleeps;
    // The image is already in place, and Make must not touch the I2C side again after it was
    // silenced.
    Make(false);
    ASSERT_TRUE(camera->IsInit());
    IVexaCameraDetails* details = camera->GetCameraDetails();
    EXPECT_EQ(details->GetProtocol(), 0);
    EXPECT_STREQ(details->GetDescription(), "");
    EXPECT_STREQ(details->GetManufacturer(), "");
    EXPECT_EQ(details->GetWidth(), 0);
    EXPECT_FLOAT_EQ(details->GetXPixelSize(), 0.0f);
    // Nothing answered, so nothing was read: the buffer stayed zeroed.
    EXPECT_TRUE(BlockReads().empty());
}

TEST_F(VexaCameraBrivoTest, TheSettleDrainsThePortUntilPinSixReadsHighWithinItsBounds)
{
    struct Row
    {
        const char* name;
        std::vector<bool> lowReads;   // pin 6's first reads
        bool neverHigh;
        int portBytes;   // queued on 0x40
        int rounds;
        // A round reads the port until a read fails or its bound is reached. An empty port still
        // costs the one failing read, so three low looks at the pin give three rounds and three
        // port reads.
        int portReads;
        bool notSettled;
    };
    const Row rows[] = {
        {"settled at once", {}, false, 0, 0, 0, false},
        {"low for three reads", {false, false, false}, false, 0, 3, 3, false},
        {"never high",
         {},
         true,
         0,
         VexaCameraBrivo::SettleRounds,
         VexaCameraBrivo::SettleRounds,
         true},
        // 1,024 bytes in the first round (its bound), the other 976 and the failing read next.
        {"0x40 answering 2000 bytes", {false, false}, false, 2000, 2, 1024 + 977, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        Board().WithPorts([&](VexaSim::SimFx2Ports& ports) {
            // Cleared here for the row that never settles. In the other rows the pin stays high
            // once the scripted reads are used up.
            if (row.neverHigh)
                ports.SetInputs(0, 0);
            ports.ScriptInput(6, row.lowReads);
        });
        Board().WithI2C([&](VexaSim::SimFx2I2C& i2c) {
            i2c.QueuePortRead(std::vector<uint8_t>(static_cast<size_t>(row.portBytes), 0x11));
        });
        RecordingLog log;
        Platform::ScopedSleepRecorder sleeps;
        Make();
        ASSERT_TRUE(camera->IsInit());
        EXPECT_EQ(PortReads(), row.portReads);
        // After the port set-up's 200 ms, one 50 ms pause a round, then the time-outs' 200 ms.
        std::vector<int> expected(1, 200);
        // For three low reads the whole list is 200, 50, 50, 50, 200, 200.
        expected.insert(expected.end(), static_cast<size_t>(row.rounds), 50);
        expected.push_back(200);
        expected.push_back(200);
        // Later steps of the start-up may sleep as well, so only the beginning is compared, after
        // making sure that it is long enough.
        ASSERT_GE(sleeps.Sleeps().size(), expected.size());
        EXPECT_EQ(std::vector<int>(sleeps.Sleeps().begin(),
                                   sleeps.Sleeps().begin() + static_cast<long>(expected.size())),
                  expected);
        EXPECT_EQ(log.Contains("Brivo: Bus Not Settled"), row.notSettled);
    }
}

TEST_F(VexaCameraBrivoTest, RecoverySendsTheModeOfThePreviewFastModeAndBinning)
{
    struct Row
    {
        const char* name;
        bool preview;
        uint8_t capabilities;   // bit 1: no fast mode
        int bin;
        ParModeInitDataType mode;
    };
    // The fast block needs preview, fast mode and 1 x 1 binning together. Each row after the first
    // takes away exactly one of them and must fall back to the slow block.
    const Row rows[] = {
        {"preview, fast, 1 x 1", true, 0x01, 1, ParModeInitDataType::InitQFast},
        {"preview, fast, 2 x 2", true, 0x01, 2, ParModeInitDataType::InitQSlow},
        {"preview, slow, 1 x 1", true, 0x03, 1, ParModeInitDataType::InitQSlow},
        {"no preview, fast, 1 x 1", false, 0x01, 1, ParModeInitDataType::InitQSlow},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        eeprom.capabilities = row.capabilities;
        Platform::ScopedSleepRecorder sleeps;
        Make();
        ASSERT_TRUE(camera->IsInit());
        // Binning and preview are set on the running camera, so the recovery has to look at the
        // present state and not at what the start-up chose.
        camera->GetExposureSettings()->SetBinning(row.bin, row.bin);
        camera->GetPreviewControl()->SetIsPreview(row.preview);
        // Commands and sleeps of the start-up are dropped, so that the counts below are the
        // recovery's own.
        device->bridge->ClearCommands();
        sleeps.Clear();
        RecordingLog log;

        EXPECT_TRUE(camera->USBRecoverFromError(false));

        // Pin 6 is an output driven low by now, so the settle spends its whole bound.
        EXPECT_TRUE(log.Contains("Brivo: Bus Not Settled"));
        EXPECT_EQ(Count(sleeps.Sleeps(), 50), VexaCameraBrivo::SettleRounds);
        // The list entry, then the named block (sent again: the list entry forgot it).
        const std::vector<int> modes = NamedModes();
        ASSERT_EQ(modes.size(), 2u);
        EXPECT_EQ(modes[0], -1);
        EXPECT_EQ(modes[1], static_cast<int>(row.mode));
        // The pin set-up's ADC load reads the current mode's block; then the drain.
        bool adcRead = false;
        // The preview block lies right behind the normal one: 10 + 16 bytes is 26.
        for (const EepromRead& read : EepromReads())
            adcRead = adcRead || read.address == (row.preview ? 26 : 10);
        EXPECT_TRUE(adcRead);
        const std::vector<uint32_t> reads = ParallelReads();
        ASSERT_FALSE(reads.empty());
        // The drain has to be the last parallel read: data left over from the failed transfer is
        // thrown away once the mode is set again.
        EXPECT_EQ(reads.back(), 8192u);
    }
}

TEST_F(VexaCameraBrivoTest, DeletionSavesTheAdcBlockOnlyWhileAutomaticBlackLevelIsOn)
{
    for (bool automatic : {true, false}) {
        SCOPED_TRACE(automatic);
        Fresh();
        {
            // Only the start-up's sleeps are taken; the recorder is gone before the camera is
            // deleted.
            Platform::ScopedSleepRecorder sleeps;
            Make();
        }
        ASSERT_TRUE(camera->IsInit());
        camera->GetBlackLevelControl()->SetAllowAdjustment(automatic);
        // Writes are counted from here, so one made during the start-up is not put down to the
        // deletion.
        const size_t before =
            Board().WithI2C([](VexaSim::SimFx2I2C& i2c) { return i2c.EepromWrites().size(); });

        // The ADC control observes parts built before it; deleting them in reverse keeps its
        // publishers alive while it unsubscribes.
        camera.reset();

        // The board outlives the camera, so its list of writes can still be read. Fresh or
        // TearDown then finds no camera and just ends the board.
        const auto writes =
            Board().WithI2C([](VexaSim::SimFx2I2C& i2c) { return i2c.EepromWrites(); });
        std::vector<int> addresses;
        size_t bytes = 0;
        for (size_t i = before; i < writes.size(); ++i) {
            addresses.push_back(writes[i].address);
            bytes += writes[i].data.size();
        }
        if (automatic) {
            ASSERT_FALSE(addresses.empty());
            EXPECT_EQ(addresses.front(), 10);   // the normal mode's block, once
            // The sum of the bytes is compared and not the number of writes, because the block may
            // be written in pieces; 16 bytes in all means that it was saved once.
            EXPECT_EQ(bytes, 16u);
        } else {
            EXPECT_TRUE(addresses.empty());
        }
    }
}

// A full frame without delay and a timed sub-frame run one after the other on the same camera, so
// the second also shows that the first left nothing behind.
TEST_F(VexaCameraBrivoTest, ExposuresFromPowerUpPublishThePattern)
{
    {
        Platform::ScopedSleepRecorder sleeps;
        Make();
    }
    ASSERT_TRUE(camera->IsInit());
    ASSERT_EQ(camera->GetCameraDetails()->GetWidth(), 640);
    // With automatic black level on, the camera reads the reference rows after the frame.
    camera->GetBlackLevelControl()->SetAllowAdjustment(true);
    struct Row
    {
        float seconds;
        int x0;
        int y0;
        int width;
        int height;
    };
    const Row rows[] = {
        {0.0f, 0, 0, 640, 480},
        {0.1f, 10, 20, 100, 50},   // cropped from the whole sensor the camera sends
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.seconds);
        ASSERT_EQ(camera->GetExposureSettings()->SetSubFrame(row.x0, row.y0, row.width, row.height),
                  0);
        // The probe word, the whole sensor, then the reference rows at the optimum (nothing to
        // adjust).
        VexaSim::SimFx2ImageSpec spec;
        // The same size for both rows: the sub-frame is cut out after the download, so the
        // simulator has to supply the whole sensor even for 100 x 50.
        spec.width = 640;
        spec.height = 480;
        spec.referenceRows = 9;
        spec.referenceLength = 640;
        // Equal to the black level optimum of a sensor narrower than 1000, so the measured level
        // calls for no correction and the pixels stay as the pattern has them.
        spec.referenceLevel = 1500;
        controller->Image().ClearReadOuts();
        controller->Image().Arm(spec);
        std::string problem;
        ASSERT_TRUE(RunExposure(camera.get(), row.seconds, &problem)) << problem;

        IExposureInfo* info = camera->GetExposureInfo();
        EXPECT_TRUE(info->GetIsImageReady());
        EXPECT_FALSE(info->GetImageFailed());
        EXPECT_EQ(info->GetExposureState(), ExposureState::Idle);
        EXPECT_EQ(info->GetImageInfo()->GetWidth(), row.width);
        EXPECT_EQ(info->GetImageInfo()->GetHeight(), row.height);
        // The offsets shift the comparison: in the second row the first published pixel must be
        // the pattern's pixel at column 10, row 20.
        EXPECT_EQ(PatternMismatches(camera.get(), row.x0, row.y0), 0);
        EXPECT_EQ(controller->Image().ReadOuts().size(), 1u);
        // The camera has to fetch the armed data to its end, reference rows included; a remainder
        // would be taken for the start of the next image.
        EXPECT_EQ(controller->Image().Delivered(), controller->Image().Size());
    }
    // Switched off again so that deleting the camera in TearDown does not save the ADC block.
    camera->GetBlackLevelControl()->SetAllowAdjustment(false);
}
