#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "camera/options/CameraSpecificOptionsE2V.h"
#include "camera/options/CameraSpecificOptionsSonyIMX428.h"
#include "camera/options/CameraSpecificOptionsSonyIMX455.h"
#include "camera/options/CameraSpecificOptionsVexaPelda.h"
#include "device/fx3/FX3Device.h"
#include "device/fx3/FX3FPGARegisterSetupSonyIMX428.h"
#include "exposure/threads/IExternalTriggerControl.h"
#include "platform/PlatformSleep.h"
#include "support/camera/Fx3CameraFixture.h"
#include "support/usb/Bitstreams.h"

namespace VexaTest {
namespace {

using namespace VexaCore;

class FX3CameraStartupTest : public Fx3CameraFixture
{
protected:
    // The traffic of the model's option set made on its own over a fresh simulated camera: the
    // block the camera's start-up must contain where the option set is made. Call it before
    // the rig under test is made (one simulated libusb table at a time).
    std::string OptionsBlock(uint16_t pid)
    {
        Fx3CameraRig alone(bus, pid);
        FX3Device device(&alone.Device());
        struct NoTrigger : IExternalTriggerControl
        {
            bool ArmExternalTrigger() override { return false; }
            bool DisarmExternalTrigger() override { return false; }
        } trigger;
        std::unique_ptr<ICameraSpecificOptions> options;
        switch (pid) {
            case 0xDFCA:
                options = std::make_unique<CameraSpecificOptionsE2V>(&device, &trigger);
                break;
            case 0xDFC1:
                options = std::make_unique<CameraSpecificOptionsVexaPelda>(&device, false);
                break;
            case 0xDFC8:
                options = std::make_unique<CameraSpecificOptionsSonyIMX455>(&device, 4030, false);
                break;
            default:
                options = std::make_unique<CameraSpecificOptionsSonyIMX428>(&device, 24, false);
                break;
        }
        return Fx3Trace(alone.Sim().Controls());
    }

    static std::vector<std::string> Tokens(const std::string& line)
    {
        std::istringstream in(line);
        std::vector<std::string> tokens;
        for (std::string token; in >> token;)
            tokens.push_back(token);
        return tokens;
    }
};

struct OrderRow
{
    const char* name;
    uint16_t pid;
    // The start-up up to the thread's start, with "{options}" where the option set is made.
    std::string prefix;
    // What follows in any order (the thread runs beside the constructor from there), counted.
    std::map<std::string, int> rest;
};

std::string Configure(int chunks)
{
    return "S X D" + std::to_string(chunks) + " S";
}

TEST_F(FX3CameraStartupTest, EachModelStartsUpInItsOrder)
{
    const int imx428Frames = static_cast<int>(FX3FPGARegisterSetupSonyIMX428::Frames(false).size());
    const std::string cooler = "R603 R603 R602 R601";
    const OrderRow rows[] = {
        {"IMX428",
         0xDFC2,
         "{options} S R5 801=2 802=6 " + Configure(729) + " C2 R4 F" +
             std::to_string(imx428Frames) + " 8=1 ?C2 R12 R13 R14 ?C2 ?95 ?94",
         {{"R603", 2},
          {"R602", 1},
          {"R601", 1},
          {"?C2", 1},
          {"C302", 1},
          {"?C3", 1},
          {"P", 1},
          {"C7", 214},
          {"R7", 214}}},
        // No command 2: the IMX455 powers up for each exposure, and the thread powers it down.
        {"IMX455",
         0xDFC8,
         "{options} S R5 801=2 802=6 " + Configure(1869) + " ?C2 R12 R13 R14 ?C2 ?95 ?94",
         {{"R603", 2},
          {"R602", 1},
          {"R601", 1},
          {"?C2", 1},
          {"C302", 1},
          {"?C3", 1},
          {"P", 1},
          {"C7", 100},
          {"R7", 100},
          {"904=1", 1},
          {"C3", 1},
          {"906=0", 1},
          {"8=0", 1},
          {"R4", 2},
          {"R5", 1}}},
        // The Pelda's own value writes, its debug information, and its option set after the
        // configuration.
        {"Pelda",
         0xDFC1,
         "S R5 801=8C 802=8D " + Configure(548) + " C2 R4 ?C2 ?B1 R12 R13 R14 {options} ?95 ?94",
         {{"R603", 2}, {"R602", 1}, {"R601", 1}, {"?C2", 1}, {"C302", 1}}},
    };
    for (const OrderRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::string prefix = row.prefix;
        prefix.replace(prefix.find("{options}"), 9, OptionsBlock(row.pid));
        MakeRig(row.pid);
        rig->Build(false);
        ASSERT_TRUE(rig->Camera()->IsInit());
        rig->Camera()->Shutdown();   // the thread stops talking

        const std::vector<std::string> all = Tokens(Fx3Trace(rig->Sim().Controls()));
        const std::vector<std::string> head = Tokens(prefix);
        ASSERT_GE(all.size(), head.size());
        EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + head.size()), head);
        std::map<std::string, int> rest;
        for (size_t i = head.size(); i < all.size(); ++i)
            ++rest[all[i]];
        EXPECT_EQ(rest, row.rest);
        rig.reset();
    }
}

TEST_F(FX3CameraStartupTest, TheE2VMakesItsOptionSetAfterTheThread)
{
    const std::string options = OptionsBlock(0xDFCA);
    MakeRig(0xDFCA);
    rig->Build(false);
    ASSERT_TRUE(rig->Camera()->IsInit());
    rig->Camera()->Shutdown();
    const std::string trace = Fx3Trace(rig->Sim().Controls());
    const std::string head = "S R5 " + Configure(618) + " C2 R4 ?C2 ?B1 R12 R13 R14 ?95 ?94";
    EXPECT_EQ(trace.rfind(head, 0), 0u) << trace;
    // The option set's traffic, with its reset-offset write of 200, comes whole after the
    // thread's first request.
    EXPECT_NE(options.find("A13=C8"), std::string::npos);
    const size_t at = trace.find(options);
    ASSERT_NE(at, std::string::npos) << trace;
    EXPECT_GT(at, trace.find("?C2", head.size()));
}

struct LogRow
{
    const char* name;
    uint16_t pid;
    std::vector<std::string> inOrder;
};

TEST_F(FX3CameraStartupTest, EachModelLogsItsStartUpInOrder)
{
    const LogRow rows[] = {
        {"E2V",
         0xDFCA,
         {"*** VexaCameraE2V - Constructor!!", "E2V FX3: 1.2.3 FPGA 4.5.6", "DebugInfo",
          "*** VexaCameraE2V - Constructor!! - Done!"}},
        {"Pelda", 0xDFC3, {"Pelda Version FX3: 1.2.3 FPGA 4.5.6", "DebugInfo"}},
        {"IMX428",
         0xDFC2,
         {"SonyIMX Version FX3: 1.2.3 FPGA 4.5.6", "Reloading FPGA version for IMX428", "DebugInfo",
          "FX3ErrorReports:"}},
        {"IMX455",
         0xDFC8,
         {"SonyIMX Version FX3: 1.2.3 FPGA 4.5.6", "Reloading FPGA version for IMX455", "DebugInfo",
          "FX3ErrorReports:"}},
    };
    for (const LogRow& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        MakeRig(row.pid);
        rig->Build(false);
        const std::vector<std::string> lines = log.Lines();
        size_t at = 0;
        for (const std::string& want : row.inOrder) {
            while (at < lines.size() && lines[at] != want)
                ++at;
            EXPECT_LT(at, lines.size()) << "missing or out of order: " << want;
        }
        // The seeded sensors hold what the checks expect (the IMX455's 0x40 is not 0, though).
        EXPECT_EQ(log.Count("Not Expected!!"), 0u);
        EXPECT_EQ(log.Count("Not 0"), row.pid == 0xDFC8 ? 100u : 0u);
        rig.reset();
    }
}

}   // namespace
}   // namespace VexaTest
