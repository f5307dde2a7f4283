/*
 * Tests how the FlyCapture camera decides at construction whether to accept its device, what it
 * then reports, and what a resume does. A fake device holds registers and writes its calls to a
 * journal; SetLeaf() stores the identity text in those registers and a hook on ReadRegister can
 * make one address fail. Make() builds the camera, whose constructor does the identity reads, so
 * registers and failAddress must be set before it.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "camera/other/OstraIdentitySettings.h"
#include "camera/other/VexaCameraOstra.h"
#include "exposure/threads/IExposureInfo.h"
#include "platform/PlatformSleep.h"
#include "support/common/CallJournal.h"
#include "support/common/Eventually.h"
#include "support/flycapture/FakeFlyCaptureDevice.h"

namespace VexaTest {
namespace {

using VexaCore::VexaCameraOstra;

constexpr unsigned kEntry = VexaCameraOstra::IdentityEntryAddress;
// 16 words are 64 bytes, so the leaf lies 0x40 past the entry's address.
constexpr unsigned kLeaf = 0xFF100468u;   // the entry 0xD1000010 points 16 words on
constexpr unsigned kTrigger = VexaCameraOstra::TriggerRegister;

// The text four characters a word, most significant byte first, zero padded.
std::vector<unsigned> Words(const std::string& text)
{
    // Rounds up, so five characters take two words and an empty text none; "1234" becomes
    // 0x31323334.
    std::vector<unsigned> words((text.size() + 3) / 4, 0u);
    for (size_t i = 0; i < text.size(); ++i)
        words[i / 4] |= static_cast<unsigned>(static_cast<unsigned char>(text[i]))
            << (24 - 8 * (i % 4));
    return words;
}

class VexaCameraOstraTest : public ::testing::Test
{
protected:
    VexaCameraOstraTest()
    {
        device.Open();
        SetLeaf("1234744D", 3);
        // Runs at each register read and looks up failAddress then, so a test can change it
        // between cameras.
        device.Script().OnCall("ReadRegister", [this](FakeCall& call) {
            const auto address = static_cast<unsigned>(call.ints.at(0));
            // A triggered camera is ready again at once.
            if (address == kTrigger)
                device.SetRegister(kTrigger, 0);
            if (address == failAddress)
                call.answer.result = 1;
        });
        // Drops the calls made by the setup, so that the first entry is the camera's own.
        journal.Clear();
    }
    // The identity leaf: header (words << 16), then the text.
    void SetLeaf(const std::string& text, unsigned words)
    {
        device.SetRegister(kEntry, 0xD1000010u);
        // Three words give the header 0x00030000. The count is one more than the words of text:
        // "1234744D" fills two, at kLeaf + 4 and kLeaf + 8.
        device.SetRegister(kLeaf, words << 16);
        const std::vector<unsigned> textWords = Words(text);
        for (size_t i = 0; i < textWords.size(); ++i)
            device.SetRegister(kLeaf + 4 * static_cast<unsigned>(i + 1), textWords[i]);
    }
    std::unique_ptr<VexaCameraOstra> Make()
    {
        return std::make_unique<VexaCameraOstra>(reinterpret_cast<void*>(uintptr_t{7}), &device);
    }

    CallJournal journal;
    FakeFlyCaptureDevice device{4242, &journal, "Fly"};
    unsigned failAddress = 0;
};

TEST_F(VexaCameraOstraTest, TheIdentityLeafDecidesWhetherTheCameraIsBuilt)
{
    struct Row
    {
        const char* name;
        std::string text;
        unsigned words;
        unsigned failAt;   // 0: no read fails
        bool passes;
    };
    const std::vector<Row> rows = {
        {"the system's leaf", "1234744D", 3, 0, true},
        {"the entry read fails", "1234744D", 3, kEntry, false},
        {"the leaf read fails", "1234744D", 3, kLeaf, false},
        {"a wrong exclusive-or", "1234744E", 3, 0, false},
        {"not hexadecimal", "12G4744D", 3, 0, false},
        {"one word of text", "1234744D", 2, 0, false},
        {"a 4095-word leaf is read for 15", "1234744D", 4095, 0, true},
        // The failed word keeps the first: "12341234".
        {"the second word fails", "1234744D", 3, kLeaf + 8, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The previous camera's shut-down closed the device.
        device.Open();
        SetLeaf(row.text, row.words);
        failAddress = row.failAt;
        journal.Clear();
        auto camera = Make();
        // Taken while the camera lives, so its shut-down calls are not in it.
        const std::vector<JournalEntry> entries = journal.Entries();
        ASSERT_FALSE(entries.empty());
        // Rows that fail and rows that pass begin with the same write, ahead of the identity
        // reads.
        EXPECT_EQ(entries.front().Describe(), "Fly.WriteRegister(6676, 0, 0)");
        EXPECT_EQ(camera->IsInit(), row.passes);
        EXPECT_EQ(camera->GetExposureInfo() != nullptr, row.passes);
        // Resume marks a completed construction: a refused identity does not reach it.
        EXPECT_EQ(journal.Count("Resume"), row.passes ? 1u : 0u);
        if (row.words == 4095) {
            // Entry, header and 15 words.
            size_t identityReads = 0;
            // Reads of the trigger register are left out, since they are not part of the identity
            // check.
            for (const JournalEntry& entry : journal.Entries("ReadRegister"))
                identityReads += static_cast<unsigned>(entry.ints.at(0)) != kTrigger ? 1 : 0;
            EXPECT_EQ(identityReads, 17u);
        }
        // Cleared before the camera is destroyed at the end of the pass, so that its shut-down
        // reads do not fail.
        failAddress = 0;
    }
}

TEST_F(VexaCameraOstraTest, ThePassingCameraHasItsBuiltInDescriptionAndEndsWithResume)
{
    auto camera = Make();
    ASSERT_TRUE(camera->IsInit());
    VexaCore::IVexaCameraDetails* details = camera->GetCameraDetails();
    // The fake device was made with 4242, so this number comes from the camera's built-in
    // description.
    EXPECT_EQ(std::string(details->GetSerialNumber()), "6666");
    EXPECT_EQ(details->GetWidth(), 1296);
    EXPECT_EQ(details->GetHeight(), 964);
    EXPECT_EQ(camera->GetExposureSettings()->GetXBinMax(), 2);
    EXPECT_EQ(camera->GetExposureSettings()->GetXNum(), 1296);
    EXPECT_EQ(camera->GetDeviceType(), VexaCore::USBDeviceTypeFlyCapture);
    EXPECT_EQ(camera->GetFlags(), 5);
    const std::vector<std::string> ops = journal.Ops();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back(), "Resume");
    EXPECT_EQ(journal.Count("RestoreFromMemoryChannel"), 1u);
}

TEST_F(VexaCameraOstraTest, AResumeReconfiguresAndRunsTwoShortExposures)
{
    auto camera = Make();
    ASSERT_TRUE(camera->IsInit());
    VexaCore::IExposureInfo* info = camera->GetExposureInfo();
    // A first exposure configures the capture.
    ASSERT_TRUE(camera->StartExposure(0.001f));
    ASSERT_TRUE(Eventually([&] { return info->GetIsImageReady(); }, 10000));
    // The image can be ready before the state is Idle, so both are awaited before the journal is
    // cleared.
    ASSERT_TRUE(Eventually(
        [&] { return info->GetExposureState() == VexaCore::ExposureState::Idle; }, 10000));
    journal.Clear();

    // The resume's own waits are recorded; each one lets the exposure it waits for publish.
    VexaCore::Platform::ScopedSleepRecorder sleeps(
        [&](int) { (void)Eventually([&] { return info->GetIsImageReady(); }, 10000); });
    camera->Resume();
    ASSERT_TRUE(Eventually(
        [&] { return info->GetExposureState() == VexaCore::ExposureState::Idle; }, 10000));

    size_t triggers = 0;
    for (const JournalEntry& entry : journal.Entries("WriteRegister"))
        triggers += static_cast<unsigned>(entry.ints.at(0)) == kTrigger ? 1 : 0;
    // One trigger for each of the two short exposures.
    EXPECT_EQ(triggers, 2u);
    EXPECT_EQ(journal.Count("SetExposureModes"), 1u) << "the mark reconfigures once";
    EXPECT_EQ(sleeps.Sleeps(), (std::vector<int>{100, 100}));
}

}   // namespace
}   // namespace VexaTest
