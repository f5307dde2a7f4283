#include "device/legacy/USB1Wrapper.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "platform/DynamicLibrary.h"
#include "sim/legacy/SimCorvanLibrary.h"
#include "support/common/RecordingLog.h"
#include "support/common/TempFolder.h"

using VexaCore::USB1Wrapper;
using VexaSim::SimCorvanLibrary;

namespace {

// CTest runs this binary with LD_LIBRARY_PATH naming the simulated library's folder (and
// nothing else), as a host would install the legacy library.
class USB1WrapperBareNameTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* path = std::getenv("LD_LIBRARY_PATH");
        ASSERT_NE(path, nullptr) << "run through ctest: it sets LD_LIBRARY_PATH";
        ASSERT_EQ(std::string(path), SimCorvanLibrary::Folder());
    }
};

// Changes the working folder for its lifetime.
class WorkingFolder
{
public:
    explicit WorkingFolder(const std::string& path) : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~WorkingFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

TEST_F(USB1WrapperBareNameTest, TheDefaultNameIsFoundThroughTheLoadersSearchPath)
{
    USB1Wrapper binding;
    binding.Init();
    ASSERT_TRUE(binding.IsLoaded());
    // The very file the simulator names: the two share one loaded library.
    EXPECT_TRUE(VexaCore::Platform::DynamicLibrary::IsResident(SimCorvanLibrary::FullPath()));
    SimCorvanLibrary sim;
    ASSERT_TRUE(sim.Plug(4, "Legacy Four", "L-0004"));
    EXPECT_TRUE(binding.DeviceIsCamera(4));
}

TEST_F(USB1WrapperBareNameTest, ALibraryInTheWorkingFolderAloneIsNotLoaded)
{
    VexaTest::TempFolder folder;
    std::filesystem::copy_file(SimCorvanLibrary::FullPath(), folder.File("libCorvanHere.so"));
    VexaTest::RecordingLog log;
    {
        WorkingFolder inside(folder.Path());
        USB1Wrapper binding("libCorvanHere.so");
        binding.Init();
        EXPECT_FALSE(binding.IsLoaded());
        EXPECT_FALSE(binding.DeviceIsCamera(0));
    }
    EXPECT_TRUE(log.Contains("USB1 Init failed: libCorvanHere.so"));
    // Named with its path it loads: the file itself is fine.
    USB1Wrapper byPath(folder.File("libCorvanHere.so").c_str());
    byPath.Init();
    EXPECT_TRUE(byPath.IsLoaded());
}

} // namespace
