/*
 * Exercises the firmware uploaders at three levels: the base class through a scripted subclass,
 * the shared do-nothing uploader directly, and the FX3 uploader against a simulated camera. An
 * upload passes from UploadFirmware to DoUploadFirmware, and the FirmwareUploaded event fires
 * whatever the result was. The FX3 tests write a file to a temporary folder, upload it, and then
 * compare the recorded control requests and log lines. They expect 0 for success and 7 for
 * failure, and the do-nothing uploader answers 5.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/events/EventInfo.h"
#include "device/eeprom/EEPDevice2FX3.h"
#include "device/firmware/FirmwareUploaderBase.h"
#include "device/firmware/FirmwareUploaderEmpty.h"
#include "device/firmware/FirmwareUploaderFX3.h"
#include "support/usb/SimFx3DeviceFixture.h"
#include "support/common/TempFolder.h"

using namespace VexaCore;
using VexaSim::SimFx3Camera;
using VexaTest::WireBytes;
using VexaTest::TempFolder;
using VexaTest::WriteWholeFile;

namespace {

// Counts the FirmwareUploaded events it sees and what the upload had answered by then.
struct UploadWatcher
{
    int fired = 0;
    void OnUploaded() { ++fired; }
};

class ScriptedUploader : public FirmwareUploaderBase
{
public:
    ScriptedUploader(bool canUpload, int result) : FirmwareUploaderBase(canUpload), result_(result) {}
    std::vector<std::string> paths;

protected:
    int DoUploadFirmware(const char* path) override
    {
        // A std::string must not be built from a null pointer, so this relies on the base class
        // passing a real string. The nullptr upload in the first test is expected to arrive here
        // as "".
        paths.push_back(path);
        return result_;
    }

private:
    int result_;
};

} // namespace

TEST(FirmwareUploaderBase, FiresAfterEveryAttemptAndAnswersItsFlag)
{
    // Result 0 is paired with a true flag and 7 with a false one. The second round shows that the
    // flag does not block an attempt: DoUploadFirmware still runs and its 7 is returned.
    for (int result : {0, 7}) {
        SCOPED_TRACE(result);
        ScriptedUploader uploader(result == 0, result);
        UploadWatcher watcher;
        uploader.FirmwareUploaded()->Add(
            new EventInfo<UploadWatcher>(&watcher, &UploadWatcher::OnUploaded));
        EXPECT_EQ(uploader.CanUploadFirmware(), result == 0);
        EXPECT_EQ(uploader.UploadFirmware("/some/file.txt"), result);
        EXPECT_EQ(uploader.UploadFirmware(nullptr), result);
        EXPECT_EQ(watcher.fired, 2);
        EXPECT_EQ(uploader.paths, (std::vector<std::string>{"/some/file.txt", ""}));
    }
}

TEST(FirmwareUploaderEmpty, AnswersFiveAndStillFires)
{
    UploadWatcher watcher;
    // App outlives this test but the watcher lives on the stack, so the id is kept to remove the
    // handler before the watcher is gone.
    int id = FirmwareUploaderEmpty::App.FirmwareUploaded()->Add(
        new EventInfo<UploadWatcher>(&watcher, &UploadWatcher::OnUploaded));
    EXPECT_FALSE(FirmwareUploaderEmpty::App.CanUploadFirmware());
    EXPECT_EQ(FirmwareUploaderEmpty::App.UploadFirmware("/no/such/file"), 5);
    EXPECT_EQ(watcher.fired, 1);
    FirmwareUploaderEmpty::App.FirmwareUploaded()->Remove(id);
}

namespace {

class FirmwareUploaderFX3Test : public VexaTest::SimFx3DeviceFixture
{
protected:
    void SetUp() override
    {
        SimFx3DeviceFixture::SetUp();
        eeprom = std::make_unique<EEPDevice2FX3>(fx3.get());
        uploader = std::make_unique<FirmwareUploaderFX3>(eeprom.get());
        // Cleared last, so that requests and log lines from building the fixture do not count in a
        // test.
        Camera().ClearControls();
        log.Clear();
    }
    void TearDown() override
    {
        // The uploader was given a raw pointer to eeprom, and eeprom one to fx3, so they go in
        // reverse order of creation.
        uploader.reset();
        eeprom.reset();
        SimFx3DeviceFixture::TearDown();
    }
    std::string FileOf(const std::string& content)
    {
        std::string path = folder.File("fx3-" + std::to_string(++files) + ".bin");
        WriteWholeFile(path, content);
        return path;
    }

    TempFolder folder;
    int files = 0;
    std::unique_ptr<EEPDevice2FX3> eeprom;
    std::unique_ptr<FirmwareUploaderFX3> uploader;
};

} // namespace

TEST_F(FirmwareUploaderFX3Test, TheFirstEightBytesGoToTheStartOfTheEeprom)
{
    // The length is given because the fourth byte is zero and would end a C string: 8 bytes plus
    // the 12 of the text make 20.
    std::string path = FileOf(std::string("\x01\x02\x03\x00\xFE\x80\x7F\x55" "rest of file", 20));
    EXPECT_TRUE(uploader->CanUploadFirmware());
    EXPECT_EQ(uploader->UploadFirmware(path.c_str()), 0);
    WireBytes image = {0x01, 0x02, 0x03, 0x00, 0xFE, 0x80, 0x7F, 0x55};
    EXPECT_EQ(Camera().Eeprom(0, 8), image);
    std::vector<SimFx3Camera::ControlRecord> writes = Camera().Controls(0x93);
    ASSERT_EQ(writes.size(), 1u);
    WireBytes header = {0, 0, 8, 0};
    header.insert(header.end(), image.begin(), image.end());
    EXPECT_EQ(writes[0].data, header);

    Camera().FailRequest(0x93, LIBUSB_ERROR_PIPE);
    EXPECT_EQ(uploader->UploadFirmware(path.c_str()), 7);
}

TEST_F(FirmwareUploaderFX3Test, AShortOrMissingFileWritesNothing)
{
    struct Row
    {
        const char* name;
        std::string path;
        const char* line;
    };
    const Row rows[] = {
        {"seven bytes", FileOf("1234567"), "UploadFirmware Failed: Short File 7"},
        {"missing", folder.File("missing.bin"), "UploadFirmware Failed: Short File 0"},
        {"empty", FileOf(""), "UploadFirmware Failed: Short File 0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        EXPECT_EQ(uploader->UploadFirmware(row.path.c_str()), 7);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{row.line});
    }
    // Covers all three uploads together, since the control trace is not cleared between rows.
    EXPECT_TRUE(Camera().Controls().empty());
}
