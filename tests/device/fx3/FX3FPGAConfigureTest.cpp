/*
 * Drives FX3FPGA against a simulated camera and checks three things after a configuration: the
 * bytes that reached the FPGA, the control requests in their order, and the log lines. A test
 * arranges the simulator, builds the unit with Make, starts a configuration from memory, from
 * stored info or from a file, and compares the results. The order matters, because building the
 * unit already reads the status once: a fault set before Make hits that read, one set after it
 * hits the configuration. FX3FPGA answers IsConfigured from a cached status block, which is why
 * some tests change the simulator behind its back.
 */
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/io/VexaRawBytesReader.h"
#include "device/fx3/FX3FPGA.h"
#include "device/fx3/FX3FPGAPowerUp.h"
#include "device/usb/FX3DebugSettings.h"
#include "platform/PlatformSleep.h"
#include "support/common/TempFolder.h"
#include "support/usb/Bitstreams.h"
#include "support/usb/SimFx3DeviceFixture.h"

using namespace VexaCore;
using VexaSim::SimFx3Fpga;
using VexaTest::BitstreamWith;
using VexaTest::Fx3Trace;
using VexaTest::NaturalSync;
using VexaTest::ReverseEach;
using VexaTest::WireBytes;
using VexaTest::WireSync;

namespace {

const char* const NoSignature =
    "Warning: Unable to determine bitstream bit order: no signature found";

class FX3FPGAConfigureTest : public VexaTest::SimFx3DeviceFixture
{
protected:
    // The FPGA object, built after the test arranged the simulator; its status read and the
    // log lines so far are cleared.
    FX3FPGA& Make()
    {
        // Replaces the unit of an earlier call, so a reference returned before is no longer valid
        // after this line.
        fpga = std::make_unique<FX3FPGA>(fx3.get());
        Camera().ClearControls();
        log.Clear();
        return *fpga;
    }

    bool Configure(const WireBytes& bytes, bool force)
    {
        // The reader is given the address of the caller's bytes, and fpga is null until Make has
        // run, so Make comes first.
        VexaRawBytesReader reader(bytes.data(), static_cast<int>(bytes.size()));
        return fpga->Configure(&reader, force);
    }

    // The lines of the configuration and the bit-order decision, in order.
    std::vector<std::string> Lines() const
    {
        // Keeps just the lines that start with one of the two prefixes, so other log output of the
        // device does not disturb the exact comparisons.
        std::vector<std::string> lines;
        for (const std::string& line : log.Lines())
            if (line.rfind("FPGAConfigure", 0) == 0 || line.rfind("Warning:", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    // Holds a pointer to the fixture's fx3. As a member of the derived class it is destroyed
    // before the fixture's own members, so it does not outlive the device.
    std::unique_ptr<FX3FPGA> fpga;
};

// Sets the force switch for one test.
class ScopedForceSwitch
{
public:
    // The exchange sets the new value and fetches the old one in one step; the destructor puts the
    // old one back, also when a failed ASSERT leaves the test early.
    explicit ScopedForceSwitch(bool on)
        : previous_(FX3DebugSettings::FPGAConfigureIfConfigured.exchange(on))
    {}
    ~ScopedForceSwitch() { FX3DebugSettings::FPGAConfigureIfConfigured.store(previous_); }

private:
    bool previous_;
};

}   // namespace

TEST_F(FX3FPGAConfigureTest, TheSyncWordInTheFirstChunkDecidesTheBitOrder)
{
    struct Row
    {
        const char* name;
        int length;
        // Offset of the sync word in the stream; -1 stands for a stream without one.
        int syncAt;
        std::array<unsigned char, 4> sync;
        bool reversed;   // sent with every byte's bits reversed
        bool warning;
    };
    // The decision looks at the first 2048 bytes. A sync word at 2044 fills bytes 2044 to 2047 and
    // is found; at 2045 its last byte falls into the next chunk and it is missed. In the 10-byte
    // stream a sync word at 6 ends exactly with the data, so a short first chunk is searched to
    // its end.
    const std::vector<Row> rows = {
        {"natural order in the first chunk: everything reversed, header too", 5000, 100,
         NaturalSync, true, false},
        {"already reversed: sent as it is", 5000, 100, WireSync, false, false},
        {"only after the first chunk: not seen", 5000, 3000, NaturalSync, false, true},
        {"at n - 4 of the first chunk", 5000, 2044, NaturalSync, true, false},
        {"at n - 3 of the first chunk: cut by the chunk end", 5000, 2045, NaturalSync, false, true},
        {"at the end of a short stream", 10, 6, NaturalSync, true, false},
        {"a three-byte stream", 3, -1, NaturalSync, false, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WireBytes bytes = BitstreamWith(row.length, row.syncAt, row.sync);
        Make();
        // The FPGA takes the stream when the sync word arrives bit-reversed: either the sender
        // reversed it or it was stored that way. Without a decision the bytes go out unchanged and
        // the FPGA stays unconfigured.
        const bool configures = row.reversed || (row.sync == WireSync && row.syncAt >= 0);
        // Forced, because the rows share one camera: after a row that configured it, an unforced
        // call would stop at the status check and send nothing.
        EXPECT_EQ(Configure(bytes, true), configures);
        const WireBytes wire = Camera().Fpga().Wire();
        // Compares the whole stream, so the bytes before the sync word must be reversed as well.
        EXPECT_EQ(wire, row.reversed ? ReverseEach(bytes) : bytes);
        std::vector<std::string> expected;
        if (row.warning)
            expected.push_back(NoSignature);
        if (!configures)
            expected.push_back("FPGAConfigure - Not Configured");
        EXPECT_EQ(Lines(), expected);
    }
}

TEST_F(FX3FPGAConfigureTest, ReversalMapsEachBitToItsMirror)
{
    // The first four bytes are the natural sync word and switch the reversal on. 0xAA (10101010)
    // becomes 0x55, 0x01 becomes 0x80 and 0x0F becomes 0xF0, while 0x99, 0x66, 0x00 and 0xFF are
    // their own mirror images.
    WireBytes bytes = {0xAA, 0x99, 0x55, 0x66, 0xAA, 0x99, 0x01, 0x00, 0xFF, 0x0F};
    Make();
    EXPECT_TRUE(Configure(bytes, true));
    EXPECT_EQ(Camera().Fpga().Wire(),
              (WireBytes{0x55, 0x99, 0xAA, 0x66, 0x55, 0x99, 0x80, 0x00, 0xFF, 0xF0}));
}

TEST_F(FX3FPGAConfigureTest, EachFaultEndsTheConfigurationWithItsLine)
{
    // 2048 + 2048 + 904 bytes.
    const int length = 5000;   // three chunks
    const std::string data = "D3";
    struct Row
    {
        const char* name;
        std::function<void(VexaSim::SimFx3Camera&)> arrange;
        bool result;
        // Requests in order: S is the status read (0x30), X the reset (0x31), D with a number that
        // many data chunks (0x32); an exclamation mark follows a request that failed.
        std::string trace;
        std::vector<std::string> lines;
    };
    // Failed requests and an FPGA that stays unconfigured give false. A wrong byte count or an
    // INIT_B warning is just logged and the result stays true; a reported count of 0 is not even
    // logged. In the rows with the extra arguments 1, 1 the first request of that kind passes and
    // the second fails, as in D1 D!. INIT_B is printed in decimal, so 0x12 appears as 18.
    const std::vector<Row> rows = {
        {"configured already",
         [](auto& c) { c.Fpga().SetConfiguredAtStart(); },
         true,
         "S",
         {"FPGAConfigure - Is Configured"}},
        {"the first status read fails",
         [](auto& c) { c.FailRequest(0x30, LIBUSB_ERROR_PIPE); },
         false,
         "S!",
         {"FPGAConfigure - Can't Refresh"}},
        {"the reset fails",
         [](auto& c) { c.FailRequest(0x31, LIBUSB_ERROR_PIPE); },
         false,
         "S X!",
         {"FPGAConfigure - Can't Reset"}},
        {"chunk 2 fails",
         [](auto& c) { c.FailRequest(0x32, LIBUSB_ERROR_PIPE, 1, 1); },
         false,
         "S X D1 D!",
         {"FPGAConfigure - Failed to send data"}},
        {"the last status read fails",
         [](auto& c) { c.FailRequest(0x30, LIBUSB_ERROR_PIPE, 1, 1); },
         false,
         "S X " + data + " S!",
         {"FPGAConfigure - Can't Refresh 2"}},
        {"never configured",
         [](auto& c) { c.Fpga().SetNeverConfigures(); },
         false,
         "S X " + data + " S",
         {"FPGAConfigure - Not Configured"}},
        {"a count one short",
         [&](auto& c) { c.Fpga().SetReportedCount(length - 1); },
         true,
         "S X " + data + " S",
         {"FPGAConfigure - Possible FPGA configuration data loss: "}},
        {"a count of 0",
         [](auto& c) { c.Fpga().SetReportedCount(0); },
         true,
         "S X " + data + " S",
         {}},
        {"the exact count", [](auto&) {}, true, "S X " + data + " S", {}},
        {"INIT_B 0x12",
         [](auto& c) { c.Fpga().SetInitB(0x12); },
         true,
         "S X " + data + " S",
         {"FPGAConfigure - Possible Bitstream CRC error: INIT_B_HIST=18"}},
        {"both warnings",
         [&](auto& c) {
             // With both values off, the byte-count line comes before the INIT_B line.
             c.Fpga().SetInitB(0);
             c.Fpga().SetReportedCount(length + 1);
         },
         true,
         "S X " + data + " S",
         {"FPGAConfigure - Possible FPGA configuration data loss: ",
          "FPGAConfigure - Possible Bitstream CRC error: INIT_B_HIST=0"}},
    };
    const WireBytes bytes = BitstreamWith(length, 0, NaturalSync);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh simulated camera per row: its faults and settings do not carry over.
        fx3.reset();
        // The device wrapper is already gone here, since it points to the rig's device. Rebuilding
        // runs the other way: first the rig on the same bus, then the wrapper on its new device.
        rig.reset();
        rig.emplace(bus);
        fx3 = std::make_unique<FX3Device>(&rig->Device());
        Make();
        // Has to follow Make, whose status read would otherwise use up the fault meant for
        // Configure. It also leaves the cached status out of date, so the row "configured already"
        // shows that an unforced Configure reads the status again.
        row.arrange(Camera());
        EXPECT_EQ(Configure(bytes, false), row.result);
        EXPECT_EQ(Fx3Trace(Camera().Controls()), row.trace);
        EXPECT_EQ(Lines(), row.lines);
        // The unit points to fx3, which the next pass destroys, so it goes first.
        fpga.reset();
    }
}

TEST_F(FX3FPGAConfigureTest, TheStreamGoesInFullChunksButTheLast)
{
    // 4 is the shortest stream that can hold the sync word. 2047, 2048 and 2049 stand around one
    // full chunk, 4096 must not end in an empty third chunk, and 6001 splits into 2048, 2048 and
    // 1905.
    for (int length : {4, 2047, 2048, 2049, 4096, 6001}) {
        SCOPED_TRACE(length);
        Make();
        EXPECT_TRUE(Configure(BitstreamWith(length, 0, NaturalSync), true));
        std::vector<int> expected(static_cast<size_t>(length / 2048), 2048);
        if (length % 2048 != 0)
            expected.push_back(length % 2048);
        EXPECT_EQ(Camera().Fpga().Chunks(), expected);
        EXPECT_EQ(Camera().Fpga().Count(), length);
        // The cached count comes from the status read that closes the configuration, so no extra
        // Refresh is needed.
        EXPECT_EQ(fpga->State().NmrBytes(), length);
    }
}

TEST_F(FX3FPGAConfigureTest, TheStatusBlockIsDecodedAndKeptWhenARefreshFails)
{
    // Set before Make, so that the read in the constructor is the one that fails.
    Camera().FailRequest(0x30, LIBUSB_ERROR_PIPE);
    FX3FPGA& unit = Make();   // the first read fails: the start values stay
    FPGAState& state = unit.State();
    EXPECT_FALSE(state.IsConfigured());
    EXPECT_EQ(state.CS(), 0);
    EXPECT_EQ(state.NmrBytes(), 0);
    EXPECT_EQ(state.InitB(), 0);
    // The one start value here that is not zero, so it can be told from a block of zeros.
    EXPECT_EQ(state.FlashConfigurationResult(), 0xFF);
    EXPECT_EQ(state.BitOrderSwapped(), 0);

    Camera().Fpga().SetConfiguredAtStart();
    Camera().Fpga().SetCS(0x5A);
    // Four different bytes, so that a swapped byte order or a dropped byte changes the number.
    Camera().Fpga().SetReportedCount(0x01020304);
    Camera().Fpga().SetInitB(0x12);
    Camera().Fpga().SetFlashResult(7);
    Camera().Fpga().SetSwapped(1);
    // The setters above changed the simulator alone; this one request brings all six values into
    // the cache.
    EXPECT_TRUE(state.Refresh());
    EXPECT_TRUE(state.IsConfigured());
    EXPECT_TRUE(unit.IsConfigured());
    EXPECT_EQ(state.CS(), 0x5A);
    EXPECT_EQ(state.NmrBytes(), 0x01020304);
    EXPECT_EQ(state.InitB(), 0x12);
    EXPECT_EQ(state.FlashConfigurationResult(), 7);
    EXPECT_EQ(state.BitOrderSwapped(), 1);
    EXPECT_EQ(Fx3Trace(Camera().Controls()), "S");

    // IsConfigured answers the cache: no request.
    Camera().ClearControls();
    EXPECT_TRUE(unit.IsConfigured());
    EXPECT_TRUE(Camera().Controls().empty());

    Camera().FailRequest(0x30, LIBUSB_ERROR_PIPE);
    // The simulator now holds a new CS value. The failed refresh must not let it through, nor
    // clear what was read before.
    Camera().Fpga().SetCS(1);
    EXPECT_FALSE(state.Refresh());
    EXPECT_EQ(state.CS(), 0x5A);
    EXPECT_TRUE(state.IsConfigured());
}

TEST_F(FX3FPGAConfigureTest, ConfigureFromInfoForcesOnlyWhenTheSwitchSaysSo)
{
    const WireBytes bitstream = BitstreamWith(3000, 16, NaturalSync);
    Camera().Fpga().SetConfiguredAtStart();
    FX3FPGA& unit = Make();
    unit.SetConfigInfo(bitstream.data(), static_cast<int>(bitstream.size()));
    {
        ScopedForceSwitch off(false);
        // With the switch off the call reads the status, finds the FPGA configured and succeeds
        // without sending.
        EXPECT_TRUE(unit.ConfigureFromInfo());
        EXPECT_EQ(Fx3Trace(Camera().Controls()), "S");
    }
    Camera().ClearControls();
    {
        ScopedForceSwitch on(true);
        EXPECT_TRUE(unit.ConfigureFromInfo());
        // Forcing skips the first status read, so the trace starts with the reset. 3000 bytes go
        // as 2048 and 952.
        EXPECT_EQ(Fx3Trace(Camera().Controls()), "X D2 S");
        EXPECT_EQ(Camera().Fpga().Wire(), ReverseEach(bitstream));
    }
}

TEST_F(FX3FPGAConfigureTest, ReconfigureFromInfoForcesWaitsASecondAndPowersUp)
{
    const WireBytes bitstream = BitstreamWith(3000, 16, NaturalSync);
    struct Row
    {
        const char* name;
        bool powerUpObject;
        bool setupFirst;
        bool supplyComesUp;
        bool result;
        std::vector<int> sleeps;
        std::string trace;   // after the status read of the configuration
    };
    // The wait of 1000 ms comes before the handshake and depends on the power-up object: without
    // one there is neither wait nor handshake. With set-up first the wait stays and the handshake
    // is left out. A supply that never comes up adds ten waits of 100 ms, one for each attempt,
    // and turns the result false.
    const std::vector<Row> rows = {
        {"power-up succeeds", true, false, true, true, {1000}, "C2 R4"},
        {"power-up fails",
         true,
         false,
         false,
         false,
         {1000, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100},
         VexaTest::Repeat("C2 R4 P", 10)},
        {"set-up first: left to the exposure thread", true, true, true, true, {1000}, ""},
        {"no power-up object", false, false, true, true, {}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Configured from the start, yet the expected trace has no leading S: ReconfigureFromInfo
        // forces without looking at the switch.
        Camera().Fpga().SetConfiguredAtStart();
        if (row.supplyComesUp)
            Camera().Sensor().SetPowerGoodAfterReads(1);
        else
            Camera().Sensor().SetPowerNeverGood();
        // Built before Make, because its constructor reads value 5 and Make then clears that
        // request from the trace.
        FX3FPGAPowerUp powerUp(fx3.get(), nullptr, row.setupFirst);
        FX3FPGA& unit = Make();
        unit.SetConfigInfo(bitstream.data(), static_cast<int>(bitstream.size()));
        if (row.powerUpObject)
            unit.SetPowerUp(&powerUp);
        VexaCore::Platform::ScopedSleepRecorder sleeps;
        EXPECT_EQ(unit.ReconfigureFromInfo(), row.result);
        EXPECT_EQ(sleeps.Sleeps(), row.sleeps);
        EXPECT_EQ(Fx3Trace(Camera().Controls()),
                  "X D2 S" + (row.trace.empty() ? "" : " " + row.trace));
        // Back to an unpowered supply for the next row.
        fx3->SendCommand(3);
        // The simulated supply changes state after a number of reads of value 4, so the command is
        // followed by one read.
        uint16_t word = 0;
        fx3->GetValue(4, word);
    }
}

TEST_F(FX3FPGAConfigureTest, WithoutConfigInfoOnlyAConfiguredFpgaSucceeds)
{
    FX3FPGA& unconfigured = Make();
    EXPECT_FALSE(unconfigured.ConfigureFromInfo());
    // The missing info acts as an empty stream: status check, reset, no data, closing status read.
    EXPECT_EQ(Fx3Trace(Camera().Controls()), "S X S");
    // An empty stream has no first chunk, so no bit order is decided.
    EXPECT_EQ(Lines(), (std::vector<std::string>{"FPGAConfigure - Not Configured"}));

    Camera().Fpga().SetConfiguredAtStart();
    // Destroys the first unit; the new one reads the changed status in its constructor.
    FX3FPGA& configured = Make();
    EXPECT_TRUE(configured.ConfigureFromInfo());
    EXPECT_EQ(Fx3Trace(Camera().Controls()), "S");
}

TEST_F(FX3FPGAConfigureTest, ConfigureStreamsAFileAndLeavesTheFpgaAloneWhenItCannotBeOpened)
{
    VexaTest::TempFolder folder;
    // 4100 bytes leave a last chunk of 4, hence D3 below.
    const WireBytes bitstream = BitstreamWith(4100, 40, NaturalSync);
    const std::string path = folder.File("camera.bit");
    ASSERT_TRUE(VexaTest::WriteWholeFile(path, std::string(bitstream.begin(), bitstream.end())));
    ASSERT_TRUE(VexaTest::WriteWholeFile(folder.File("empty.bit"), ""));

    FX3FPGA& unit = Make();
    EXPECT_TRUE(unit.Configure(path, false));
    EXPECT_EQ(Fx3Trace(Camera().Controls()), "S X D3 S");
    EXPECT_EQ(Camera().Fpga().Wire(), ReverseEach(bitstream));

    // A missing file costs a configured FPGA nothing, forced or not.
    for (bool force : {true, false}) {
        SCOPED_TRACE(force);
        Camera().ClearControls();
        log.Clear();
        // Unforced, the status check answers first and the missing file is never noticed, so the
        // result is true. Forced, opening the file comes first and fails before the reset, so no
        // request goes out.
        EXPECT_EQ(unit.Configure(folder.File("missing.bit"), force), !force);
        EXPECT_EQ(Fx3Trace(Camera().Controls()), force ? "" : "S");
        EXPECT_EQ(Lines(),
                  (std::vector<std::string>{force ? "FPGAConfigure - Can't Open File"
                                                  : "FPGAConfigure - Is Configured"}));
        EXPECT_TRUE(Camera().Fpga().IsConfigured());
    }

    // Unconfigured and not forced: the check, then the missing file.
    Camera().Fpga().SetNeverConfigures();
    // The forced run resets the FPGA and cannot configure it again, which leaves it unconfigured
    // for the next check.
    EXPECT_FALSE(unit.Configure(path, true));
    Camera().ClearControls();
    log.Clear();
    EXPECT_FALSE(unit.Configure(folder.File("missing.bit"), false));
    EXPECT_EQ(Fx3Trace(Camera().Controls()), "S");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"FPGAConfigure - Can't Open File"}));

    // An empty file that opens is an empty bitstream: reset, nothing sent, not configured.
    Camera().ClearControls();
    log.Clear();
    EXPECT_FALSE(unit.Configure(folder.File("empty.bit"), true));
    EXPECT_EQ(Fx3Trace(Camera().Controls()), "X S");
    EXPECT_EQ(Lines(), (std::vector<std::string>{"FPGAConfigure - Not Configured"}));
}

TEST_F(FX3FPGAConfigureTest, ACopySharesTheDeviceAndPowerUpAndKeepsTheInfo)
{
    const WireBytes bitstream = BitstreamWith(2500, 8, NaturalSync);
    FX3FPGAPowerUp powerUp(fx3.get(), nullptr, false);
    FX3FPGA& original = Make();
    original.SetConfigInfo(bitstream.data(), static_cast<int>(bitstream.size()));
    original.SetPowerUp(&powerUp);
    // Copied after both setters, so the copy takes over the info and the power-up pointer.
    FX3FPGA copy = original;
    VexaCore::Platform::ScopedSleepRecorder sleeps;
    EXPECT_TRUE(copy.ReconfigureFromInfo());
    // C2 R4 is the power-up handshake, run through the shared object.
    EXPECT_EQ(Fx3Trace(Camera().Controls()), "X D2 S C2 R4");
    EXPECT_EQ(Camera().Fpga().Wire(), ReverseEach(bitstream));
    EXPECT_TRUE(copy.IsConfigured());
    EXPECT_FALSE(original.IsConfigured());   // its own state was not read again
}
