/*
 * Checks the handshake that switches the sensor supply on and off through the bridge, with a
 * simulated sensor that decides when the supply reads good or off. Tables of rows give the
 * behaviour of the supply and the expected result, requests, waits and logged step numbers. The
 * rows of a test share one camera, so each pass first restores the simulator's settings and the
 * state of the supply, then applies its own change, and then builds the power-up object. Sleeps
 * are recorded instead of spent, except in the last test.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/fx3/FX3FPGAPowerUp.h"
#include "device/fx3/FX3FPGARegisterSetupSonyIMX249.h"
#include "device/fx3/FX3FPGARegisterSetupSonyIMX455.h"
#include "platform/PlatformSleep.h"
#include "support/usb/Bitstreams.h"
#include "support/usb/SimFx3DeviceFixture.h"

using namespace VexaCore;
using VexaSim::SimFx3Sensor;
using VexaTest::Fx3Trace;
using VexaTest::Repeat;

namespace {

enum class SetupKind
{
    None,
    IMX249,
    IMX455,
};

// A powered-up FPGA behind the bridge, as after its configuration; the test builds the
// power-up object with the set-up it needs.
class FX3FPGAPowerUpTest : public VexaTest::SimFx3DeviceFixture
{
protected:
    void SetUp() override
    {
        SimFx3DeviceFixture::SetUp();
        Camera().Fpga().SetConfiguredAtStart();
    }

    // For None the set-up stays null and the power-up object gets a null pointer. The constructor
    // reads value 5, and the clearing afterwards keeps that request out of the expected traces.
    FX3FPGAPowerUp& Make(SetupKind kind, bool setupFirst)
    {
        setup.reset();
        if (kind == SetupKind::IMX249)
            setup = std::make_unique<FX3FPGARegisterSetupSonyIMX249>();
        else if (kind == SetupKind::IMX455)
            setup = std::make_unique<FX3FPGARegisterSetupSonyIMX455>(nullptr);
        powerUp = std::make_unique<FX3FPGAPowerUp>(fx3.get(), setup.get(), setupFirst);
        Camera().ClearControls();
        log.Clear();
        return *powerUp;
    }

    // The step numbers of the lines that start with prefix, in order ("12345...").
    std::string Steps(const std::string& prefix) const
    {
        // Joins what follows the prefix, so the lines "... - 1" and "... - 2" give "12".
        std::string steps;
        for (const std::string& line : log.Lines())
            if (line.rfind(prefix, 0) == 0)
                steps += line.substr(prefix.size());
        return steps;
    }

    // The steps of a handshake that ends well at attempt `good` (0: never).
    static std::string ExpectedSteps(int good)
    {
        // Step 1 opens and step 5 closes the handshake once. A failed attempt logs 2, 3 and 4, the
        // good one stops after 3. Good at attempt 3 gives 1 234 234 23 5, written without the
        // spaces.
        std::string steps = "1";
        const int failed = good == 0 ? FX3FPGAPowerUp::Attempts : good - 1;
        for (int i = 0; i < failed; ++i)
            steps += "234";
        if (good != 0)
            steps += "23";
        return steps + "5";
    }

    // Declared before powerUp, which points to it, so that it is destroyed after it.
    std::unique_ptr<FX3FPGARegisterSetupBase> setup;
    std::unique_ptr<FX3FPGAPowerUp> powerUp;
};

// Serves both directions: a good attempt means the supply read good for PowerUp and off for
// PowerDown.
struct HandshakeRow
{
    const char* name;
    SetupKind setup;
    bool setupFirst;
    std::function<void(SimFx3Sensor&)> arrange;
    bool result;
    // C is a command, R a read of a value, 8=1 a write of 1 to register 8 and P a print; an
    // exclamation mark follows a failed request.
    std::string trace;
    std::vector<int> sleeps;
    int goodAttempt;   // 0: never
};

// An attempt of the set-up-first power-up: the registers before the check.
const std::string Imx455Attempt = "C2 F100 906=1 8=1 904=3 R4";

}   // namespace

TEST_F(FX3FPGAPowerUpTest, PowerUpTriesUntilTheSupplyReadsGood)
{
    // With the set-up after the supply, the registers are written once, after the good read, and
    // just the failed attempts wait: good at attempt 3 means two waits. With set-up first, each
    // attempt waits once, the good one too, so good at attempt 2 also means two waits. A word
    // other than 1 counts as not good and is printed; a failed read is retried without a print.
    const std::vector<HandshakeRow> rows = {
        {"good at once, set-up after the supply",
         SetupKind::IMX249,
         false,
         {},
         true,
         "C2 R4 F101 8=1",
         {},
         1},
        // A supply still coming up reads 0, a word that is not the one wanted: it prints.
        {"good at attempt 3",
         SetupKind::IMX249,
         false,
         [](SimFx3Sensor& s) { s.SetPowerGoodAfterReads(3); },
         true,
         "C2 R4 P C2 R4 P C2 R4 F101 8=1",
         {100, 100},
         3},
        {"never good", SetupKind::IMX249, false, [](SimFx3Sensor& s) { s.SetPowerNeverGood(); },
         false, Repeat("C2 R4 P", 10), std::vector<int>(10, 100), 0},
        {"failed reads print nothing", SetupKind::IMX249, false,
         [](SimFx3Sensor& s) { s.FailPowerGoodReads(10); }, false, Repeat("C2 R4!", 10),
         std::vector<int>(10, 100), 0},
        {"word 2 from a good supply", SetupKind::IMX249, false,
         [](SimFx3Sensor& s) { s.SetPowerGoodWord(2); }, false, Repeat("C2 R4 P", 10),
         std::vector<int>(10, 100), 0},
        {"set-up first: registers in every attempt, before the check",
         SetupKind::IMX455,
         true,
         [](SimFx3Sensor& s) { s.SetPowerGoodAfterReads(2); },
         true,
         Imx455Attempt + " P " + Imx455Attempt,
         {100, 100},
         2},
        {"no set-up: the supply alone", SetupKind::None, false, {}, true, "C2 R4", {}, 1},
        {"set-up first without a set-up", SetupKind::None, true, {}, true, "C2 R4", {100}, 1},
    };
    for (const HandshakeRow& row : rows) {
        SCOPED_TRACE(row.name);
        Camera().Sensor().SetPowerGoodAfterReads(1);
        Camera().Sensor().SetPowerGoodWord(1);
        Camera().Sensor().FailPowerGoodReads(0);
        Camera().Sensor().SetPowerOffAfterReads(1);
        // Each row starts from a supply that is off.
        fx3->SendCommand(3);
        uint16_t word = 0;
        // The supply is set to go off at the first read after the command, so this read completes
        // the switch-off.
        fx3->GetValue(4, word);
        // Applied after the read above, which would otherwise use up one of the ten failing reads.
        // Rows with {} hold an empty function, and calling that would throw.
        if (row.arrange)
            row.arrange(Camera().Sensor());
        FX3FPGAPowerUp& unit = Make(row.setup, row.setupFirst);
        Camera().Sensor().ClearWrites();

        VexaCore::Platform::ScopedSleepRecorder sleeps;
        EXPECT_EQ(unit.PowerUp(), row.result);
        EXPECT_EQ(Fx3Trace(Camera().Controls()), row.trace);
        EXPECT_EQ(sleeps.Sleeps(), row.sleeps);
        EXPECT_EQ(Steps("FX3FPGAPowerUp::PowerUp - "), ExpectedSteps(row.goodAttempt));
    }
}

TEST_F(FX3FPGAPowerUpTest, PowerDownRunsTheHookEveryAttemptAndReadsBothValuesAtTheEnd)
{
    // Registers 906 and 8 are cleared in the rows without a set-up too, so PowerDown does that
    // itself. The IMX455 hook adds the write 904=1 ahead of the command.
    const std::string imx249Attempt = "C3 906=0 8=0 R4";
    const std::string imx455Attempt = "904=1 C3 906=0 8=0 R4";
    // The closing R4 R5 follows success and failure alike. Ten failing reads cover exactly the ten
    // attempts, so the closing R4 has no exclamation mark. Set-up first adds no wait here: off at
    // attempt 2 waits once.
    const std::vector<HandshakeRow> rows = {
        {"off at once", SetupKind::IMX249, false, {}, true, imx249Attempt + " R4 R5", {}, 1},
        {"off at attempt 2, with the IMX455 hook first",
         SetupKind::IMX455,
         true,
         [](SimFx3Sensor& s) { s.SetPowerOffAfterReads(2); },
         true,
         imx455Attempt + " P " + imx455Attempt + " R4 R5",
         {100},
         2},
        {"never off prints each attempt", SetupKind::IMX249, false,
         [](SimFx3Sensor& s) { s.SetPowerNeverOff(); }, false,
         Repeat(imx249Attempt + " P", 10) + " R4 R5", std::vector<int>(10, 100), 0},
        {"failed reads", SetupKind::None, false, [](SimFx3Sensor& s) { s.FailPowerGoodReads(10); },
         false, Repeat("C3 906=0 8=0 R4!", 10) + " R4 R5", std::vector<int>(10, 100), 0},
        {"no set-up", SetupKind::None, false, {}, true, "C3 906=0 8=0 R4 R4 R5", {}, 1},
    };
    for (const HandshakeRow& row : rows) {
        SCOPED_TRACE(row.name);
        Camera().Sensor().SetPowerOffAfterReads(1);
        Camera().Sensor().FailPowerGoodReads(0);
        // The row before may have left the supply off, so it is switched on again.
        Camera().Sensor().SetPoweredAtStart();
        if (row.arrange)
            row.arrange(Camera().Sensor());
        FX3FPGAPowerUp& unit = Make(row.setup, row.setupFirst);

        VexaCore::Platform::ScopedSleepRecorder sleeps;
        EXPECT_EQ(unit.PowerDown(), row.result);
        EXPECT_EQ(Fx3Trace(Camera().Controls()), row.trace);
        EXPECT_EQ(sleeps.Sleeps(), row.sleeps);
        EXPECT_EQ(Steps("FX3FPGAPowerUp::PowerDown - "), ExpectedSteps(row.goodAttempt));
    }
}

TEST_F(FX3FPGAPowerUpTest, TheConstructorReadsValueFiveOnce)
{
    struct Row
    {
        const char* name;
        std::function<void()> arrange;
        bool wasPoweredUp;
    };
    // Just the word 1 counts as powered up. The answer bytes {2, 0} arrive as the word 2 and give
    // false, as does a read that fails.
    const std::vector<Row> rows = {
        {"supply on", [this] { Camera().Sensor().SetPoweredAtStart(); }, true},
        {"supply off", [] {}, false},
        {"word 2",
         [this] {
             Camera().OnAnswer(5, [](uint16_t, VexaTest::WireBytes& answer) {
                 answer = {2, 0};
                 return 0;
             });
         },
         false},
        {"a failed read",
         [this] {
             Camera().OnAnswer(5, [](uint16_t, VexaTest::WireBytes&) { return LIBUSB_ERROR_PIPE; });
         },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.arrange();
        // Removes the switch-off requests of the row before, so that the trace shows the
        // constructor's read alone.
        Camera().ClearControls();
        FX3FPGAPowerUp unit(fx3.get(), nullptr, true);
        EXPECT_EQ(unit.WasPoweredUp(), row.wasPoweredUp);
        EXPECT_TRUE(unit.SetupFirst());
        EXPECT_EQ(Fx3Trace(Camera().Controls()),
                  row.name == std::string("a failed read") ? "R5!" : "R5");
        // The next row starts from a supply that is off and without a hook.
        Camera().OnAnswer(5, [](uint16_t, VexaTest::WireBytes&) { return 0; });
        // Sent after the hook was replaced by one that leaves the answer as it is.
        fx3->SendCommand(3);
        uint16_t word = 0;
        fx3->GetValue(4, word);
    }
}

// The one handshake that spends its waits: ten attempts 100 ms apart, about a second.
TEST_F(FX3FPGAPowerUpTest, APowerUpThatNeverSucceedsGivesUpAfterTenAttemptsInRealTime)
{
    Camera().Sensor().SetPowerNeverGood();
    // No ScopedSleepRecorder stands in this test, so the waits between the attempts really pass.
    FX3FPGAPowerUp& unit = Make(SetupKind::None, false);
    EXPECT_FALSE(unit.PowerUp());
    EXPECT_EQ(Fx3Trace(Camera().Controls()), Repeat("C2 R4 P", 10));
}
