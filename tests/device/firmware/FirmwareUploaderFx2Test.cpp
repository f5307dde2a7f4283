/*
 * Uploads small text files through two firmware uploaders on one simulated FX2 bridge and compares
 * what reaches the camera side: parallel-bus frames for Zelk, SPI commands for SonySci, plus
 * EEPROM writes, pauses and log lines. A file has two header lines, the first starting with 159,
 * then comma-separated program lines and optional EEPROM sections. Both uploaders erase 20 blocks
 * before they program anything. The simulator's records grow from upload to upload, so tests that
 * upload repeatedly mark or count the earlier entries first.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/eeprom/EEPDevice.h"
#include "device/firmware/FirmwareUploaderSonySci.h"
#include "device/firmware/FirmwareUploaderZelk.h"
#include "platform/PlatformSleep.h"
#include "sim/usb/SimSpiFirmwareTarget.h"
#include "support/usb/Fx2BridgeFixture.h"
#include "support/usb/Fx2Devices.h"
#include "support/common/RecordingLog.h"
#include "support/common/TempFolder.h"

using namespace VexaCore;
using namespace VexaTest;
using Platform::ScopedSleepRecorder;
using VexaSim::SimFault;
using VexaSim::SimSpiCmdSlave;
using VexaSim::SimSpiFirmwareTarget;

namespace {

using Words = std::vector<uint16_t>;

// Both FX2 uploaders on one simulated bridge: the Zelk one over the parallel bus (ready, as the
// camera leaves it), the SonySci one over SPI to the "CMD" slave, both with the I2C EEPROM.
class Fx2UploadTest : public Fx2BridgeFixture
{
protected:
    void SetUp() override
    {
        Fx2BridgeFixture::SetUp();
        devices = std::make_unique<Fx2Devices>(Device());
        // Both buses have to be set up before the uploaders use them, and the traffic this causes
        // is cleared at the end of SetUp.
        ASSERT_TRUE(devices->par.InitUsingArray(ParModeInitDataType::Init));
        ASSERT_TRUE(devices->spi.Init(false, 2, 0));
        target = board->WithCmdSlave(
            [](SimSpiCmdSlave& slave) { return SimSpiFirmwareTarget::Install(slave); });
        eeprom = std::make_unique<EEPDevice>(&devices->i2c);
        zelk = std::make_unique<FirmwareUploaderZelk>(&devices->par, eeprom.get());
        // The callback reads pingValue each time it is called, so a test may still change the
        // value after SetUp.
        sony = std::make_unique<FirmwareUploaderSonySci>(&devices->spi, eeprom.get(),
                                                         [this] { return pingValue; });
        ClearTraffic();
        log.Clear();
    }
    void TearDown() override
    {
        // Taken down against the order of creation: the uploaders hold plain pointers to the
        // EEPROM and the buses, and the EEPROM holds one to the I2C bus.
        sony.reset();
        zelk.reset();
        eeprom.reset();
        devices.reset();
        Fx2BridgeFixture::TearDown();
    }

    // Each call writes a new file under a new number, so earlier paths in the same test keep their
    // content.
    std::string FileOf(const std::string& content)
    {
        std::string path = folder.File("firmware-" + std::to_string(++files) + ".txt");
        WriteWholeFile(path, content);
        return path;
    }
    // The parallel-bus frames committed since the last MarkFrames.
    std::vector<Words> Frames()
    {
        std::vector<Words> all =
            board->WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Frames(); });
        return std::vector<Words>(all.begin() + static_cast<long>(framesSeen), all.end());
    }
    // The simulator keeps its frames for the whole test; remembering the count makes Frames()
    // start at the next one.
    void MarkFrames()
    {
        framesSeen = board->WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Frames().size(); });
    }
    std::vector<VexaSim::SimFx2I2C::EepromWrite> EepromWrites()
    {
        return board->WithI2C([](VexaSim::SimFx2I2C& i) { return i.EepromWrites(); });
    }
    std::vector<int> Opcodes()
    {
        std::vector<int> opcodes;
        for (const SimSpiCmdSlave::Command& c :
             board->WithCmdSlave([](SimSpiCmdSlave& s) { return s.Commands(); }))
            opcodes.push_back(c.opcode);
        return opcodes;
    }
    std::vector<uint32_t> Erased()
    {
        return board->WithCmdSlave(
            [](SimSpiCmdSlave& s) { return SimSpiFirmwareTarget::Erased(s); });
    }
    // Compares whole lines, so "Tries 1" does not also count "Tries 10".
    int CountLines(const std::string& text)
    {
        int n = 0;
        for (const std::string& line : log.Lines())
            n += line == text ? 1 : 0;
        return n;
    }

    RecordingLog log;
    TempFolder folder;
    int files = 0;
    size_t framesSeen = 0;
    int pingValue = 40000;
    std::unique_ptr<Fx2Devices> devices;
    std::shared_ptr<SimSpiFirmwareTarget> target;
    std::unique_ptr<EEPDevice> eeprom;
    std::unique_ptr<FirmwareUploaderZelk> zelk;
    std::unique_ptr<FirmwareUploaderSonySci> sony;
};

// Each element is one 16-bit word on the bus: the three letters of CMD, the opcode 0xFC, then the
// high and low halves of the address.
Words EraseFrame(int address)
{
    return {0x43, 0x4D, 0x44, 0xFC, static_cast<uint16_t>(address >> 16),
            static_cast<uint16_t>(address & 0xFFFF)};
}

std::vector<Words> EraseFrames()
{
    std::vector<Words> frames;
    // The last address is included: 0x800 to 0x2E00 in steps of 0x200 gives 20 frames, a number
    // the tests below rely on.
    for (int address = 0x800; address <= 0x2E00; address += 0x200)
        frames.push_back(EraseFrame(address));
    return frames;
}

// A program frame has 4 command words and 131 values. A shorter line is filled up with its last
// value, so {1, 2, 3} goes on as 3, 3, 3. At least one value is needed.
Words ProgramFrame(const Words& values)
{
    Words frame = {0x43, 0x4D, 0x44, 0xFF};
    for (int i = 0; i < 131; ++i)
        frame.push_back(values[std::min(static_cast<size_t>(i), values.size() - 1)]);
    return frame;
}

std::string ManyValues(int n)
{
    std::string line;
    for (int i = 0; i < n; ++i)
        line += (i > 0 ? "," : "") + std::to_string(i);
    return line;
}

// Lets the given number of transfers to endpoint 0x02 through and fails the next. With 0 the first
// erase fails; with 20 the erases pass and the first program frame fails.
SimFault FailParallelWrite(int skip)
{
    SimFault fault;
    fault.match.kind = VexaSim::SimCallKind::BulkTransfer;
    fault.match.endpoint = 0x02;
    fault.skip = skip;
    fault.code = LIBUSB_ERROR_PIPE;
    return fault;
}

} // namespace

// --- Zelk ---

TEST_F(Fx2UploadTest, ZelkErasesThenProgramsAndWritesTheEeprom)
{
    ScopedSleepRecorder sleeps;
    // Text after 159 and the whole second line are accepted as they are. Lines inside the section
    // are address and value, with blanks around them allowed, and the program line after /EEPROM
    // is sent as usual.
    std::string path = FileOf("159 firmware\nany second line\n1,2,3\nEEPROM\n5,300\n 6, 7\n"
                              "/EEPROM\n10,20\n");
    EXPECT_TRUE(zelk->CanUploadFirmware());
    EXPECT_EQ(zelk->UploadFirmware(path.c_str()), 0);
    EXPECT_EQ(log.Lines().front(), "DoUploadFirmware " + path);

    std::vector<Words> expected = EraseFrames();
    expected.push_back(ProgramFrame({1, 2, 3}));
    expected.push_back(ProgramFrame({10, 20}));
    EXPECT_EQ(Frames(), expected);
    EXPECT_EQ(Frames()[0], (Words{0x43, 0x4D, 0x44, 0xFC, 0x0000, 0x0800}));
    for (const VexaSim::SimBridgeCommand& command : Commands())
        if (command.command == 10) {
            EXPECT_EQ(command.replyFlag, 0xFF);
        }

    std::vector<VexaSim::SimFx2I2C::EepromWrite> writes = EepromWrites();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].address, 5);
    EXPECT_EQ(writes[0].data, WireBytes{0x2C});   // the low byte of 300
    EXPECT_EQ(writes[1].address, 6);
    EXPECT_EQ(writes[1].data, WireBytes{7});
    EXPECT_EQ(sleeps.Sleeps(), (std::vector<int>{10, 10}));
}

TEST_F(Fx2UploadTest, ZelkFailuresAnswerSevenWithTheirText)
{
    struct Row
    {
        const char* name;
        std::string content;
        std::function<void()> fault;
        const char* line;
        // Frames that got through before the fault. A failed program frame leaves the 20 erases; a
        // failed EEPROM byte comes after one good program frame, hence 21.
        size_t frames;
    };
    const std::string file = "159\n2\n1,2\nEEPROM\n9,9\n/EEPROM\n";
    const std::vector<Row> rows = {
        {"line 1 is 158", "158\n2\n1,2\n", [] {}, "UploadFirmware Failed 1 158", 0},
        {"an erase packet fails", file, [&] { bus.InjectFault(FailParallelWrite(0)); },
         "UploadFirmware Failed 1", 0},
        {"a program packet fails", file, [&] { bus.InjectFault(FailParallelWrite(20)); },
         "UploadFirmware Failed 4", 20},
        {"an EEPROM byte fails",
         file, [&] { board->WithI2C([](VexaSim::SimFx2I2C& i) { i.NakAccess(1); }); },
         "UploadFirmware Failed 3", 21},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearTraffic();
        // Marked before the fault is armed, so that frames of earlier rows are not counted in this
        // one.
        MarkFrames();
        log.Clear();
        row.fault();
        ScopedSleepRecorder sleeps;
        EXPECT_EQ(zelk->UploadFirmware(FileOf(row.content).c_str()), 7);
        EXPECT_EQ(log.Lines().back(), row.line);
        EXPECT_EQ(Frames().size(), row.frames);
        bus.ClearFaults();
    }
}

TEST_F(Fx2UploadTest, ZelkSkipsEmptyLinesAndIgnoresTheFinalLineFeed)
{
    ScopedSleepRecorder sleeps;
    // A file with headers only is no error: the memory is erased and nothing is programmed.
    EXPECT_EQ(zelk->UploadFirmware(FileOf("159\n2\n").c_str()), 0);
    EXPECT_EQ(Frames(), EraseFrames());

    std::vector<std::vector<Words>> runs;
    // Three spellings of the same two program lines, differing in empty lines, a carriage return
    // and the ending. They must give identical frames.
    for (const char* content : {"159\n2\n1,2\n\n3\r\n", "159\n2\n1,2\n\n3", "159\n2\n\n1,2\n3\n\n"}) {
        SCOPED_TRACE(content);
        MarkFrames();
        EXPECT_EQ(zelk->UploadFirmware(FileOf(content).c_str()), 0);
        runs.push_back(Frames());
    }
    std::vector<Words> expected = EraseFrames();
    expected.push_back(ProgramFrame({1, 2}));
    expected.push_back(ProgramFrame({3}));
    for (const std::vector<Words>& run : runs)
        EXPECT_EQ(run, expected);
}

// --- SonySci ---

TEST_F(Fx2UploadTest, SonySciPingsBeforeEachEraseAndBeforeTheUpload)
{
    ScopedSleepRecorder sleeps;
    EXPECT_TRUE(sony->CanUploadFirmware());
    EXPECT_EQ(sony->UploadFirmware(FileOf("159\n2\n").c_str()), 0);
    EXPECT_EQ(log.Lines().back(), "UploadFirmware Succeded");
    // One ping before each of the 20 erases and one before the upload, each answered at the first
    // try, make 21. The pauses follow the same count.
    EXPECT_EQ(CountLines("Tries 1"), 21);

    std::vector<int> expected;
    // 0xFD is the ping and 0xFC the erase.
    for (int i = 0; i < 20; ++i)
        expected.insert(expected.end(), {0xFD, 0xFC});
    expected.push_back(0xFD);
    EXPECT_EQ(Opcodes(), expected);
    std::vector<uint32_t> erased;
    for (int address = 0x800; address <= 0x2E00; address += 0x200)
        erased.push_back(static_cast<uint32_t>(address));
    EXPECT_EQ(Erased(), erased);
    EXPECT_EQ(sleeps.Sleeps(), std::vector<int>(21, 1));

    std::vector<VexaSim::SimFx2Spi::Transaction> spi =
        board->WithSpi([](VexaSim::SimFx2Spi& s) { return s.Transactions(); });
    ASSERT_GE(spi.size(), 2u);
    // The ping carries pingValue high byte first, 40000 being 0x9C40, and two zero bytes. The
    // erase carries its address as four bytes, also high byte first.
    EXPECT_EQ(spi[0].out, (WireBytes{0x43, 0x4D, 0x44, 0xFD, 0x9C, 0x40, 0x00, 0x00}));
    EXPECT_EQ(spi[1].out, (WireBytes{0x43, 0x4D, 0x44, 0xFC, 0x00, 0x00, 0x08, 0x00}));
}

TEST_F(Fx2UploadTest, SonySciRetriesAPingUpToTwentyTimes)
{
    struct Row
    {
        // Number of handshakes the slave spoils in a row. After 19 the twentieth try still
        // succeeds; 20 use up the allowance.
        int wrong;
        int result;
        const char* line;
    };
    const Row rows[] = {
        {1, 0, "Tries 2"},
        {5, 0, "Tries 6"},
        {19, 0, "Tries 20"},
        {20, 7, "UploadFirmware Failed: Check Ping Clearing Memory 800"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wrong);
        log.Clear();
        ClearTraffic();
        board->WithCmdSlave([&](SimSpiCmdSlave& s) { s.FailHandshakes(row.wrong); });
        ScopedSleepRecorder sleeps;
        // Erased() also lists blocks from earlier rows, so the failing row compares with the count
        // taken here.
        size_t erasedBefore = Erased().size();
        EXPECT_EQ(sony->UploadFirmware(FileOf("159\n2\n").c_str()), row.result);
        // Only the first ping meets the spoilt handshakes. The later ones log "Tries 1", so the
        // line of this row appears exactly once.
        EXPECT_EQ(CountLines(row.line), 1);
        if (row.result == 0) {
            // Each try has its pause, the failed ones included: with 5 wrong answers it is 21 + 5
            // = 26.
            EXPECT_EQ(sleeps.Sleeps().size(), static_cast<size_t>(21 + row.wrong));
        } else {
            EXPECT_EQ(sleeps.Sleeps().size(), 20u);
            EXPECT_EQ(Erased().size(), erasedBefore);
        }
    }
}

TEST_F(Fx2UploadTest, SonySciProgramFramesKeepEarlierValuesBeyondTheLine)
{
    ScopedSleepRecorder sleeps;
    pingValue = 1;
    // The empty line is skipped, and blanks around a number and a closing comma are accepted. The
    // -1 becomes 0xFFFF.
    std::string path = FileOf("159\n2\n1,2,3,4\n\n9, -1 ,\n");
    EXPECT_EQ(sony->UploadFirmware(path.c_str()), 0);
    std::vector<std::vector<uint16_t>> programs = target->Programs();
    ASSERT_EQ(programs.size(), 2u);
    // The first frame is zero beyond its line. The second starts from the first one's values and
    // replaces just two of them, so 3 and 4 are sent again. Zelk differs here: it repeats the last
    // value of the line.
    Words first(131, 0);
    first[0] = 1, first[1] = 2, first[2] = 3, first[3] = 4;
    Words second = first;
    second[0] = 9, second[1] = 0xFFFF;
    EXPECT_EQ(programs[0], first);
    EXPECT_EQ(programs[1], second);

    std::vector<VexaSim::SimFx2Spi::Transaction> spi =
        board->WithSpi([](VexaSim::SimFx2Spi& s) { return s.Transactions(); });
    // The last transaction is the ping that follows the frame, so the frame itself is the one
    // before it.
    const VexaSim::SimFx2Spi::Transaction& frame = spi[spi.size() - 2];
    // 4 command bytes, 131 values of 2 bytes and one more byte, during which the slave answers '-'
    // (0x2D), make 267.
    ASSERT_EQ(frame.out.size(), 267u);
    EXPECT_EQ(WireBytes(frame.out.begin(), frame.out.begin() + 8),
              (WireBytes{0x43, 0x4D, 0x44, 0xFF, 0x00, 0x09, 0xFF, 0xFF}));
    EXPECT_EQ(frame.in.back(), 0x2D);
}

TEST_F(Fx2UploadTest, SonySciProgramFailures)
{
    struct Row
    {
        const char* name;
        std::function<void()> fault;
        const char* line;
    };
    const std::vector<Row> rows = {
        {"no '-' after a frame", [&] { target->FailProgram(1); },
         "UploadFirmware Failed: Prog Error"},
        {"the ping after the second frame",
         [&] { target->FailHandshakesAfterProgram(2); },
         "UploadFirmware Failed: Check Ping Upload 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        row.fault();
        ScopedSleepRecorder sleeps;
        std::string path = FileOf("159\n2\nEEPROM\n1,2\n/EEPROM\n1,2\n3,4\n5,6\n");
        EXPECT_EQ(sony->UploadFirmware(path.c_str()), 7);
        EXPECT_EQ(log.Lines().back(), row.line);
        // Handshakes still set to fail would stop the next upload at its first erase, so they are
        // switched off.
        board->WithCmdSlave([](SimSpiCmdSlave& s) { s.FailHandshakes(0); });
    }
}

TEST_F(Fx2UploadTest, SonySciEepromSectionsOnlySelectTheMemory)
{
    ScopedSleepRecorder sleeps;
    // Starts from another address, so that finding 0x51 afterwards shows the uploader selected it.
    ASSERT_TRUE(eeprom->SetAddr(0x50));
    EXPECT_EQ(sony->UploadFirmware(FileOf("159\n2\nEEPROM\n5,6\n7,8\n/EEPROM\n").c_str()), 0);
    EXPECT_EQ(eeprom->DeviceAddress(), 0x51);
    // SonySci reads over the lines of the section: they are neither written to the EEPROM nor sent
    // as program frames.
    EXPECT_TRUE(EepromWrites().empty());
    for (const VexaSim::SimBridgeCommand& command : Commands()) {
        EXPECT_NE(command.command, 4);   // no I2C traffic
    }
    EXPECT_TRUE(target->Programs().empty());
}

// --- Malformed files, both families ---

TEST_F(Fx2UploadTest, MalformedFilesFailWithoutWritingPastTheFault)
{
    enum Family { Zelk, SonySci };
    struct Row
    {
        const char* name;
        Family family;
        std::string content;   // empty: no file at all
        const char* line;
        size_t programs;       // program packets sent
    };
    // One value more than the 131 a program frame holds.
    const std::string tooMany = ManyValues(132);
    const std::vector<Row> rows = {
        {"Zelk: end inside an EEPROM section", Zelk, "159\n2\n1\nEEPROM\n5,6\n",
         "UploadFirmware Failed: EEPROM section not closed", 1},
        {"Zelk: 132 values", Zelk, "159\n2\n1\n" + tooMany + "\n2\n",
         "UploadFirmware Failed: Bad Line 4", 1},
        {"Zelk: an EEPROM line without a comma", Zelk, "159\n2\nEEPROM\n56\n/EEPROM\n",
         "UploadFirmware Failed: Bad Line 4", 0},
        {"Zelk: no file", Zelk, "", "UploadFirmware Failed 1 ", 0},
        {"SonySci: end inside an EEPROM section", SonySci, "159\n2\n1\nEEPROM\n5,6\n",
         "UploadFirmware Failed: EEPROM section not closed", 1},
        {"SonySci: 132 values", SonySci, "159\n2\n" + tooMany + "\n",
         "UploadFirmware Failed: Bad Line 3", 0},
        {"SonySci: a field that is no number", SonySci, "159\n2\n1,2\n1,x,3\n",
         "UploadFirmware Failed: Bad Line 4", 1},
        {"SonySci: an empty field inside", SonySci, "159\n2\n1,,3\n",
         "UploadFirmware Failed: Bad Line 3", 0},
        {"SonySci: a blank inside a number", SonySci, "159\n2\n1 2\n",
         "UploadFirmware Failed: Bad Line 3", 0},
        {"SonySci: no file", SonySci, "", "UploadFirmware Failed: ", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        MarkFrames();
        size_t programsBefore = target->Programs().size();
        std::string path = row.content.empty() ? folder.File("missing.txt") : FileOf(row.content);
        ScopedSleepRecorder sleeps;
        // The cast gives both branches of the conditional a common type; the two uploader classes
        // do not convert to each other.
        FirmwareUploaderBase& uploader =
            row.family == Zelk ? static_cast<FirmwareUploaderBase&>(*zelk) : *sony;
        EXPECT_EQ(uploader.UploadFirmware(path.c_str()), 7);
        EXPECT_EQ(log.Lines().back(), row.line);
        if (row.family == Zelk) {
            size_t frames = Frames().size();
            // A malformed line is met only after the 20 erases have gone out, whereas a file that
            // is not there fails before the first of them.
            EXPECT_EQ(frames, row.content.empty() ? 0u : 20u + row.programs);
        } else {
            EXPECT_EQ(target->Programs().size() - programsBefore, row.programs);
        }
    }
    // The Zelk EEPROM is written only where the file says: address 0 keeps its identity byte.
    std::vector<VexaSim::SimFx2I2C::EepromWrite> writes = EepromWrites();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, 5);
}
