/*
 * Checks the text report on FX3 downloads: its name and exact contents, the switch that turns it
 * off, and its handling of awkward serial numbers and long paths. The fixture points the data root
 * at a temporary folder, so a test can list and read what was written. The first two tests run an
 * exposure through the rig and look at the folder afterwards; the other two build the report
 * object directly and call AddPass and Print themselves.
 */
#include "exposure/fx3/ExposureThreadFX3Report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "platform/PlatformPaths.h"
#include "support/common/TempFolder.h"
#include "support/exposure/Fx3ThreadRig.h"

using namespace VexaCore;
using VexaTest::Fx3ThreadRig;

namespace {

// A private data root and the report switch for one test, both restored afterwards.
class Fx3ReportTest : public ::testing::Test
{
protected:
    void SetUp() override { Platform::PlatformPaths::SetDataRootOverride(root.Path().c_str()); }
    // Runs before the root member is destroyed, so the override is cleared while its folder still
    // exists. The switch is static state that would otherwise carry over into the next test.
    void TearDown() override
    {
        ExposureThreadFX3Report::SetEnabled(false);
        Platform::PlatformPaths::SetDataRootOverride(nullptr);
    }

    std::string Folder() const { return root.Path() + "/Vexa/CorvanVymService/VexaPelda"; }
    std::vector<std::string> Reports() const { return VexaTest::ListFolder(Folder()); }
    static std::string Read(const std::string& path)
    {
        // Binary mode keeps each \r\n as two characters even where text mode would fold it into
        // \n; the exact comparison needs both.
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // A rig whose bridge reports versions 1.2.3 and 4.5.6, SPI counters 1 to 9 and three named
    // error records, after one exposure.
    void Expose(Fx3ThreadRig& rig)
    {
        // Six 16-bit values, low byte first: the first three end up in the file name as FX3 1-2-3,
        // the others as FPGA 4-5-6.
        rig.device.PushVendorIn(ExposureThreadFX3Report::VersionRequest,
                                {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0});
        VexaTest::WireBytes info(40, 0);
        // Counter i takes the two bytes at 22 + 2 * i, low byte first. The last one, i = 8, starts
        // at byte 38 and just fits the 40-byte block.
        for (int i = 0; i < 9; ++i)
            info[22 + 2 * i] = static_cast<unsigned char>(i + 1);
        info[37] = 1;   // ErrorAddress's first value: 8 + 256
        rig.device.SetDebugInfo(info);
        const char* names[] = {"Sleep", "CreateMutex", "DmaChannelCommitBuffer"};
        for (int i = 0; i < 3; ++i) {
            auto& record = rig.device.ErrorReports().Record(i);
            record.name = names[i];
            record.value1 = 10 * i;
            record.value2 = -i;
            record.value3 = static_cast<uint16_t>(i + 7);
        }
        rig.SetCountingFrame(12 * 10);
        rig.Start();
        ASSERT_TRUE(rig.StartOne());
        ASSERT_TRUE(rig.WaitForImage());
        // The tests read the file and the log right after this wait, so it has to outlast the
        // whole download and not just the image. Another StartOne is followed by a wait for the
        // third such line.
        ASSERT_TRUE(rig.log.WaitForCount("ET_ThreadMain 3", 2, Fx3ThreadRig::TimeoutMs));
    }

    VexaTest::TempFolder root;
};

TEST_F(Fx3ReportTest, WhileOnEachDownloadRewritesTheReportFile)
{
    ExposureThreadFX3Report::SetEnabled(true);
    Fx3ThreadRig rig;
    Expose(rig);
    const auto files = Reports();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(std::regex_match(
        files[0], std::regex(R"(Serial RIG1 FX3 1-2-3 FPGA 4-5-6 Time \d{8}_\d{6}\.txt)")))
        << files[0];
    std::string expected = "--- Images: ---\r\n"
                           "Pass:        1\r\n"
                           "FailNoData:  0\r\n"
                           "FailHasZero: 0\r\n"
                           "\r\n"
                           "--- SPI: ---\r\n"
                           "AddressFailed: 1\r\n"
                           "ValueFailed:   2\r\n"
                           "ResendFailed:  3\r\n"
                           "VFailed:\t\t 4\r\n"
                           "HFailed:\t\t 5\r\n"
                           "AGainFailed:   6\r\n"
                           "OtherFailed:   7\r\n"
                           "ErrorAddress:  264 9\r\n"
                           "\r\n"
                           "--- FX3: ---\r\n"
                           "Sleep:\t\t\t\t0\t0\t7\r\n"
                           "CreateMutex:\t\t\t10\t-1\t8\r\n"
                           "DmaChannelCommitBuffer:\t\t20\t-2\t9\r\n";
    // Records 3 to 25 were given no name, so the report prints Error plus the index, with zero
    // values.
    for (int i = 3; i < 26; ++i)
        expected += "Error" + std::to_string(i) + ":\t\t\t\t0\t0\t0\r\n";
    EXPECT_EQ(Read(Folder() + "/" + files[0]), expected);
    EXPECT_TRUE(rig.log.Contains("-- Images PassFail: 1 0 0"));

    // The next download rewrites the file with the new totals.
    rig.device.SetFrame({});
    // The empty frame counts as FailNoData, which moves the totals from 1 0 0 to 1 1 0 in the same
    // file.
    ASSERT_TRUE(rig.StartOne());
    ASSERT_TRUE(rig.log.WaitForCount("ET_ThreadMain 3", 3, Fx3ThreadRig::TimeoutMs));
    EXPECT_EQ(
        Read(Folder() + "/" + files[0])
            .rfind("--- Images: ---\r\nPass:        1\r\nFailNoData:  1\r\nFailHasZero: 0\r\n", 0),
        0u);
    EXPECT_TRUE(rig.log.Contains("-- Images PassFail: 1 1 0"));
}

TEST_F(Fx3ReportTest, WhileOffNoFileIsWrittenButTheFoldersAreMade)
{
    Fx3ThreadRig rig;
    Expose(rig);
    EXPECT_TRUE(Reports().empty());
    EXPECT_FALSE(rig.log.Contains("-- Images PassFail"));
    EXPECT_TRUE(std::filesystem::is_directory(Folder()));
}

TEST_F(Fx3ReportTest, TheSerialNumberCannotLeaveTheReportFolder)
{
    ExposureThreadFX3Report::SetEnabled(true);
    const struct
    {
        const char* name;
        std::string serial;
        std::string expected;
    } rows[] = {
        {"a separator becomes an underscore", "a/b", "Serial a_b FX3"},
        {"parent steps stay inside one name", "../../x", "Serial .._.._x FX3"},
        {"letters, digits, dashes, underscores and dots stay", "Az09-_.", "Serial Az09-_. FX3"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A data root per row, so that exactly one file is expected for each serial number.
        VexaTest::TempFolder own;
        Platform::PlatformPaths::SetDataRootOverride(own.Path().c_str());
        Fx3ThreadRig rig;
        rig.camera.SetSerialNumber(row.serial.c_str());
        rig.Make();
        ExposureThreadFX3Report report(&rig.camera, &rig.device);
        report.AddPass();
        report.Print();
        const auto files = VexaTest::ListFolder(own.Path() + "/Vexa/CorvanVymService/VexaPelda");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].rfind(row.expected, 0), 0u) << files[0];
    }
}

TEST_F(Fx3ReportTest, APathTooLongForItsBufferWritesNoFileRatherThanACutOne)
{
    ExposureThreadFX3Report::SetEnabled(true);
    // A data root deep enough that the folders fit and the file's name does not.
    const std::string deep = root.Path() + "/" + std::string(180, 'd');
    std::filesystem::create_directories(deep);
    Platform::PlatformPaths::SetDataRootOverride(deep.c_str());
    Fx3ThreadRig rig;
    ExposureThreadFX3Report report(&rig.camera, &rig.device);
    EXPECT_STREQ(report.Path(), "");
    report.AddPass();
    report.Print();
    EXPECT_TRUE(VexaTest::ListFolder(deep + "/Vexa/CorvanVymService/VexaPelda").empty());
    // A single entry shows that no shortened folder or file name was created beside
    // CorvanVymService.
    EXPECT_EQ(VexaTest::ListFolder(deep + "/Vexa").size(), 1u);
    // Building the report and printing it log the problem once between them.
    EXPECT_EQ(rig.log.Count("FX3 report path too long"), 1u);
}

}   // namespace
