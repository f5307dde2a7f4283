/*
 * Checks how paths are joined below a data root and below /opt, and how folders and files are
 * created, looked up and deleted on the real file system. The data root is a static setting on
 * PlatformPaths shared by the tests, so both fixtures clear its override in TearDown. Joined paths
 * land in caller-supplied buffers of kPathSize characters, and a result that doesn't fit must
 * leave the buffer as it was. The tests that touch the disk stay inside a TempFolder and end by
 * comparing its entries, which also reveals anything created or removed by mistake.
 */
#include "core/io/DirectoryHelper.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ostream>
#include <string>

#include "platform/PlatformPaths.h"
#include "support/common/HeapBlock.h"
#include "support/common/TempFolder.h"

using VexaCore::DirectoryHelper;
using VexaCore::Platform::PlatformPaths;
using VexaTest::HeapBlock;
using VexaTest::TempFolder;
using VexaTest::WriteWholeFile;

namespace {

struct JoinCase
{
    const char* name;   // the case's name in the test list: letters and digits only
    const char* root;
    // May be null, which the join treats like an empty string.
    const char* more;
    const char* joined;
};

// Quoted, so that no listed line ends in a backslash: test discovery would read it as a line
// continuation and merge two cases into one.
void PrintTo(const JoinCase& c, std::ostream* os)
{
    *os << '"' << c.root << "\" + \"" << (c.more == nullptr ? "(null)" : c.more) << '"';
}

class GetDataDirCases : public ::testing::TestWithParam<JoinCase>
{
protected:
    // TearDown also runs after a failed assertion, so no case can hand its root on to the next
    // one.
    void TearDown() override { PlatformPaths::SetDataRootOverride(nullptr); }
};

TEST_P(GetDataDirCases, JoinsLikeAPathAppend)
{
    const JoinCase& c = GetParam();
    PlatformPaths::SetDataRootOverride(c.root);
    // The fill contains no zero, so the string comparison below relies on GetDataDir writing the
    // terminator itself.
    HeapBlock<char> out(DirectoryHelper::kPathSize, '#');
    DirectoryHelper::GetDataDir(c.more, out.get());
    EXPECT_STREQ(out.get(), c.joined);
}

// The results carry forward slashes only, with one separator at the seam: "/srv/d/" plus "\Vexa"
// gives "/srv/d/Vexa", not a doubled slash. A trailing separator in the part is kept, while an
// empty or null part adds nothing to the root, not even a separator.
INSTANTIATE_TEST_SUITE_P(
    DirectoryHelper, GetDataDirCases,
    ::testing::Values(JoinCase{"BackslashedFile", "/srv/d",
                               "\\Vexa\\VexaCamerasDLL\\DebugSettings.txt",
                               "/srv/d/Vexa/VexaCamerasDLL/DebugSettings.txt"},
                      JoinCase{"SlashedPath", "/srv/d", "Vexa/x", "/srv/d/Vexa/x"},
                      JoinCase{"RootWithSeparator", "/srv/d/", "Vexa/x", "/srv/d/Vexa/x"},
                      JoinCase{"BothSeparators", "/srv/d/", "\\Vexa", "/srv/d/Vexa"},
                      JoinCase{"TrailingBackslash", "/srv/d", "\\Vexa\\VexaCamerasDLL\\Debug\\",
                               "/srv/d/Vexa/VexaCamerasDLL/Debug/"},
                      JoinCase{"FileSystemRoot", "/", "x", "/x"},
                      JoinCase{"EmptyPart", "/srv/d", "", "/srv/d"},
                      JoinCase{"NullPart", "/srv/d", nullptr, "/srv/d"}),
    [](const auto& info) { return std::string(info.param.name); });

class DirectoryHelperTest : public ::testing::Test
{
protected:
    void TearDown() override { PlatformPaths::SetDataRootOverride(nullptr); }

    TempFolder temp_;
};

TEST_F(DirectoryHelperTest, FollowsTheOneDataRoot)
{
    // The pointer stays valid as long as the override is in use, because temp_ is destroyed only
    // after TearDown.
    PlatformPaths::SetDataRootOverride(temp_.Path().c_str());
    char out[DirectoryHelper::kPathSize];
    DirectoryHelper::GetDataDir("Vexa", out);
    EXPECT_EQ(std::string(out), temp_.Path() + "/Vexa");

    // Without an override, the folder the test launcher gives through the environment.
    PlatformPaths::SetDataRootOverride(nullptr);
    // A null part yields the bare root, so the result can be compared with DataRoot() directly.
    DirectoryHelper::GetDataDir(nullptr, out);
    EXPECT_EQ(std::string(out), PlatformPaths::DataRoot());
}

TEST_F(DirectoryHelperTest, TooLongResultLeavesOutUntouched)
{
    PlatformPaths::SetDataRootOverride("/srv/d");
    std::string more(300, 'm');
    HeapBlock<char> out(DirectoryHelper::kPathSize, '#');
    DirectoryHelper::GetDataDir(more.c_str(), out.get());
    DirectoryHelper::GetProgramFilesDir(more.c_str(), out.get());
    // The string is built from the full block size instead of stopping at a zero, so even a lone
    // terminator written at the front would be noticed.
    EXPECT_EQ(std::string(out.get(), out.size()), std::string(DirectoryHelper::kPathSize, '#'));

    // 259 characters still fit: "/srv/d/" is 7 of them.
    std::string fits(252, 'm');
    DirectoryHelper::GetDataDir(fits.c_str(), out.get());
    EXPECT_EQ(std::string(out.get()), "/srv/d/" + fits);
    // One more character makes 7 + 253 = 260, which no longer fits with its terminator. The buffer
    // must then still hold the previous result.
    std::string tooLong(253, 'm');
    DirectoryHelper::GetDataDir(tooLong.c_str(), out.get());
    EXPECT_EQ(std::string(out.get()), "/srv/d/" + fits);

    DirectoryHelper::GetDataDir("x", nullptr);   // nothing to write into; no crash
}

TEST_F(DirectoryHelperTest, ProgramFilesFolder)
{
    char out[DirectoryHelper::kPathSize];
    DirectoryHelper::GetProgramFilesDir("x", out);
    EXPECT_STREQ(out, "/opt/x");
    // The same joining rules apply here as for the data folder, with "/opt" as the root.
    DirectoryHelper::GetProgramFilesDir("\\Vexa\\Firmware\\", out);
    EXPECT_STREQ(out, "/opt/Vexa/Firmware/");
    DirectoryHelper::GetProgramFilesDir("", out);
    EXPECT_STREQ(out, "/opt");
}

TEST_F(DirectoryHelperTest, CreateMakesOneLevelOnly)
{
    std::string one = temp_.File("one");
    DirectoryHelper::Create(one.c_str());
    // Create returns nothing that is checked here, so stat has to show whether a folder appeared.
    struct stat info;
    ASSERT_EQ(stat(one.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    DirectoryHelper::Create(one.c_str());   // existing: fine

    std::string twoLevels = temp_.File("a/b");
    DirectoryHelper::Create(twoLevels.c_str());
    // The parent "a" must be absent too: a recursive create would have made it on the way to
    // "a/b".
    EXPECT_NE(stat(temp_.File("a").c_str(), &info), 0);
    DirectoryHelper::Create(nullptr);
    EXPECT_EQ(temp_.Entries(), std::vector<std::string>{"one"});
}

TEST_F(DirectoryHelperTest, FileExistsAndDltFileConcernFilesOnly)
{
    std::string file = temp_.File("settings.txt");
    ASSERT_TRUE(WriteWholeFile(file, "x"));
    std::string folder = temp_.File("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);

    EXPECT_TRUE(DirectoryHelper::FileExists(file.c_str()));
    EXPECT_FALSE(DirectoryHelper::FileExists(temp_.File("missing.txt").c_str()));
    // The folder does exist, so false here means that the kind of entry counts, not just its
    // presence.
    EXPECT_FALSE(DirectoryHelper::FileExists(folder.c_str()));
    EXPECT_FALSE(DirectoryHelper::FileExists(nullptr));

    EXPECT_TRUE(DirectoryHelper::DltFile(file.c_str()));
    EXPECT_FALSE(DirectoryHelper::FileExists(file.c_str()));
    // The file went with the first call, so a second delete has nothing to remove and reports
    // false.
    EXPECT_FALSE(DirectoryHelper::DltFile(file.c_str()));
    EXPECT_FALSE(DirectoryHelper::DltFile(folder.c_str()));
    EXPECT_FALSE(DirectoryHelper::DltFile(nullptr));
    EXPECT_EQ(temp_.Entries(), std::vector<std::string>{"folder"});
}

} // namespace
