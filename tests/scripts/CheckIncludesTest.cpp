/*
 * Plants small source trees in temporary folders, runs the include-checking script on each through
 * a shell, and compares its exit code and the places it names with the expected ones. Each
 * broken-rule case is laid over a tree that passes by itself, so a reported place comes from the
 * added files. One more test turns the script on the real src folder, which makes the layering
 * rules part of the test run. Exit code 0 means a clean tree, 1 broken rules and 2 a tree that is
 * not there.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>

#include "support/common/TempFolder.h"

using VexaTest::TempFolder;
using VexaTest::WriteWholeFile;

namespace {

namespace fs = std::filesystem;

// The script under test, found from this file: tests/scripts/ -> the tree's root.
const fs::path Script =
    fs::path(__FILE__).parent_path().parent_path().parent_path() / "scripts" / "check-includes";

struct Outcome
{
    // Stays -1 when the pipe cannot be opened or the command dies by a signal. No real exit status
    // has that value, so such a run cannot pass for a result.
    int exitCode = -1;
    std::vector<std::string> places;   // "<file>:<line>" of each violation, relative to the tree
};

// Runs the script on src and reads the places it names.
Outcome CheckTree(const std::string& src)
{
    Outcome outcome;
    // The quotes keep a path with spaces one argument. Error output is thrown away, so only
    // standard output is read as places.
    std::string command = "'" + Script.string() + "' '" + src + "' 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return outcome;
    std::string text;
    char chunk[512];
    // Reads to the end before pclose: closing the pipe on a script that still prints could end it
    // with a broken pipe and change its exit status.
    while (size_t n = fread(chunk, 1, sizeof chunk, pipe))
        text.append(chunk, n);
    int status = pclose(pipe);
    // pclose gives a wait status, not an exit code, so the code has to be taken out of it, and
    // only after a normal exit.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

    size_t start = 0;
    while (start < text.size()) {
        // A last line without a newline gives npos here; substr then cuts at the end of the text
        // and start moves there, which ends the loop. With a final newline no empty place is
        // added.
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        // Searching backwards from position 0 can match only at the front, so this is a prefix
        // test: with src "/t", "/t/core/a.h:3" becomes "core/a.h:3".
        if (line.rfind(src + "/", 0) == 0)
            line.erase(0, src.size() + 1);
        // Cuts at the second colon: "core/a.h:3: text" becomes "core/a.h:3". A line with fewer
        // colons is kept whole, so an unexpected message fails the comparison instead of
        // vanishing.
        size_t file = line.find(':');
        size_t number = file == std::string::npos ? file : line.find(':', file + 1);
        outcome.places.push_back(number == std::string::npos ? line : line.substr(0, number));
    }
    return outcome;
}

using Files = std::vector<std::pair<std::string, std::string>>;

// A tree that keeps every rule, in folders that exist and in folders still to come.
const Files CleanTree = {
    {"VexaExport.h", "#pragma once\n"},
    {"platform/PlatformThread.h", "#include \"VexaExport.h\"\n#include <pthread.h>\n"},
    {"core/threading/VexaLock.h", "#include \"VexaExport.h\"\n#include \"platform/RM.h\"\n"},
    {"device/usb/ILibUSB.h", "#include <libusb.h>\n#include \"core/threading/VexaLock.h\"\n"},
    {"device/fx2/FX2Device.cpp", "#include \"device/usb/ILibUSB.h\"\n#include \"remote/x.h\"\n"},
    {"remote/net/ClientSocket.cpp", "#include \"device/usb/ILibUSB.h\"\n"},
    {"camera/IVexaCamera.h", "#include \"device/usb/ILibUSB.h\"\n"},
    {"camera/base/CameraBase.h", "#include \"camera/IVexaCamera.h\"\n#include \"exposure/X.h\"\n"},
    {"camera/fx3/CameraFX3.h", "#include \"camera/base/CameraBase.h\"\n"},
    {"camera/managers/Factory.cpp", "#include \"camera/fx3/CameraFX3.h\"\n"},
    {"camera/controls/cooling/Cooler.h", "#include \"camera/IVexaCamera.h\"\n"},
    {"exposure/threads/ExposureThread.h",
     "#include \"camera/IVexaCamera.h\"\n/* an old note:\n#include \"facade/CorvanDLL.h\"\n*/\n"},
    {"facade/CorvanDLL.cpp", "#include \"camera/managers/Factory.h\"\n#include <vector>\n"},
    {"sim/usb/SimLibUSB.h", "#include \"device/usb/ILibUSB.h\"\n#include \"sim/usb/Bus.h\"\n"},
    {"sim/remote/SimRemoteService.cpp", "#include \"remote/net/ServerSocket.h\"\n"},
    {"CMakeLists.txt", "# not a source: #include \"sim/usb/SimUsbBus.h\"\n"},
};

// ASSERT_TRUE needs a void function. On a failure it leaves Plant only; the calling test goes on
// with a partial tree, already marked as failed.
void Plant(const std::string& root, const Files& files)
{
    for (const auto& [name, text] : files) {
        fs::path path = fs::path(root) / name;
        fs::create_directories(path.parent_path());
        ASSERT_TRUE(WriteWholeFile(path.string(), text)) << name;
    }
}

// Two includes in the clean tree would break a rule if they counted: one inside a block comment in
// ExposureThread.h, one in CMakeLists.txt. Exit code 0 shows that the script passes over both.
TEST(CheckIncludesTest, ACleanTreePasses)
{
    TempFolder tree;
    Plant(tree.Path(), CleanTree);
    Outcome outcome = CheckTree(tree.Path());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.places, std::vector<std::string>{});
}

TEST(CheckIncludesTest, EachBrokenRuleFailsWithTheFileAndLine)
{
    struct Row
    {
        const char* name;
        Files planted;   // added to the clean tree
        // Compared in order: the script's places come sorted by path, whatever the order of
        // planting.
        std::vector<std::string> places;
    };
    const std::vector<Row> rows = {
        {"an upward include",
         {{"core/util/BytesHelper.h",
           "#pragma once\n#include <cstdint>\n#include \"device/x.h\"\n"}},
         {"core/util/BytesHelper.h:3"}},
        {"platform including core",
         {{"platform/PlatformClock.h", "#include \"core/time/VexaTime.h\"\n"}},
         {"platform/PlatformClock.h:1"}},
        {"the root including a layer",
         {{"VexaExport.h", "#include \"core/a.h\"\n"}},
         {"VexaExport.h:1"}},
        {"src/device including src/sim",
         {{"device/usb/LibUSBStandard.cpp", "#include \"core/a.h\"\n#include \"sim/usb/Bus.h\"\n"}},
         {"device/usb/LibUSBStandard.cpp:2"}},
        {"the facade including src/sim",
         {{"facade/Registry.cpp", "#include \"sim/remote/S.h\"\n"}},
         {"facade/Registry.cpp:1"}},
        {"src/sim including a layer above the transports",
         {{"sim/usb/SimCamera.cpp", "#include \"camera/IVexaCamera.h\"\n"}},
         {"sim/usb/SimCamera.cpp:1"}},
        {"a folder still to come including upward",
         {{"exposure/overlap/Overlap.cpp", "#include \"facade/settings/Switches.h\"\n"},
          {"device/ftdi/Ftdi.h", "#include \"camera/controls/cooling/Cooler.h\"\n"}},
         {"device/ftdi/Ftdi.h:1", "exposure/overlap/Overlap.cpp:1"}},
        {"the camera layer including a camera model",
         {{"exposure/threads/Fx3Thread.cpp", "#include \"camera/fx3/CameraFX3.h\"\n"},
          {"camera/controls/gain/Gain.h", "\n#include <camera/base/CameraBase.h>\n"}},
         {"camera/controls/gain/Gain.h:2", "exposure/threads/Fx3Thread.cpp:1"}},
        {"an include not rooted at src/",
         {{"remote/message/VexaMessage.cpp", "#include \"VexaMessage.h\"\n"},
          {"device/fx3/FX3Device.cpp", "#include \"support/common/Bytes.h\"\n"}},
         {"device/fx3/FX3Device.cpp:1", "remote/message/VexaMessage.cpp:1"}},
        {"a top-level folder without a layer",
         {{"wrapper/Skylo.h", "#include \"core/a.h\"\n"}},
         {"wrapper/Skylo.h:1"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempFolder tree;
        Plant(tree.Path(), CleanTree);
        Plant(tree.Path(), row.planted);
        Outcome outcome = CheckTree(tree.Path());
        EXPECT_EQ(outcome.exitCode, 1);
        EXPECT_EQ(outcome.places, row.places);
    }
}

TEST(CheckIncludesTest, AMissingTreeIsAUsageError)
{
    TempFolder tree;
    EXPECT_EQ(CheckTree(tree.File("no-such-folder")).exitCode, 2);
}

TEST(CheckIncludesTest, TheTreeItselfKeepsTheRules)
{
    // The script sits one folder below the root, so two parent steps lead there. The places are
    // compared as well, so that a failure prints the offending lines.
    Outcome outcome = CheckTree((Script.parent_path().parent_path() / "src").string());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.places, std::vector<std::string>{});
}

}   // namespace
