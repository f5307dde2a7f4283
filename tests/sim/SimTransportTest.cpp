// The simulated wheels record what their protocols forbid.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/ftdi/SimFtdiPlatform.h"
#include "sim/ftdi/SimSerialWheel.h"
#include "sim/hid/SimHidPlatform.h"
#include "sim/hid/SimHidWheel.h"

using namespace VexaCore::Platform;

namespace {

// Sends one report per row to a fresh wheel and looks at the violations, not at the result of the
// write.
TEST(SimTransportTest, TheHidWheelRecordsReportsItDoesNotKnow)
{
    struct Row
    {
        const char* what;
        std::vector<unsigned char> report;
        const char* violation;   // null: none
    };
    // Byte 0 is the report ID and the command sits in byte 1, so a full report is 65 bytes.
    std::vector<unsigned char> status(65, 0);
    status[1] = 0x37;
    // Copies the valid status request and changes one byte. The resize comes first, so the index
    // must lie below the new size.
    auto with = [&](int index, unsigned char value, int size = 65) {
        std::vector<unsigned char> report = status;
        report.resize(static_cast<size_t>(size));
        report[static_cast<size_t>(index)] = value;
        return report;
    };
    const std::vector<Row> rows = {
        {"a status request", status, nullptr},
        {"a move in range",
         [&] {
             // Positions count from 0 here: on a wheel of 5 the last one is 4, and the next row's
             // 5 is already outside.
             auto r = with(1, 0x80);
             r[2] = 4;
             return r;
         }(),
         nullptr},
        {"a move out of range",
         [&] {
             auto r = with(1, 0x80);
             r[2] = 5;
             return r;
         }(),
         "outside"},
        {"a status request with a stray byte", with(9, 1), "does not know"},
        {"a report ID other than 0", with(0, 2), "report ID"},
        {"64 bytes", with(1, 0x37, 64), "64 bytes"},
        {"an unknown command", with(1, 0x36), "does not know"},
    };
    for (const Row& row : rows) {
        // A new platform for each row keeps the violation count to that row's report.
        VexaSim::SimHidPlatform hid;
        int id = hid.Plug(std::make_shared<VexaSim::SimHidWheel>(1, 5));
        HidHandle handle = kNoHidHandle;
        ASSERT_TRUE(hid.Open(hid.PathOf(id).c_str(), &handle));
        hid.Write(handle, row.report.data(), static_cast<int>(row.report.size()));
        hid.Close(handle);
        std::vector<std::string> violations = hid.Violations();
        if (row.violation == nullptr) {
            EXPECT_TRUE(violations.empty()) << row.what;
        } else {
            // Must stop the test on a mismatch, because the next line reads the first element.
            ASSERT_EQ(violations.size(), 1u) << row.what;
            EXPECT_NE(violations[0].find(row.violation), std::string::npos) << row.what;
        }
    }
}

// Each open handle gets its own copy of the wheel's answers, and a replug brings back the path but
// not the handles.
TEST(SimTransportTest, TheHidPlatformQueuesPerHandleAndOldHandlesStayDead)
{
    VexaSim::SimHidPlatform hid;
    int id = hid.Plug(std::make_shared<VexaSim::SimHidWheel>(1, 5));
    std::string path = hid.PathOf(id);
    HidHandle writer = kNoHidHandle;
    HidHandle reader = kNoHidHandle;
    ASSERT_TRUE(hid.Open(path.c_str(), &writer));
    ASSERT_TRUE(hid.Open(path.c_str(), &reader));
    std::vector<unsigned char> status(65, 0);
    status[1] = 0x37;
    // All 70 answers are left unread, 6 more than a queue holds, so the overflow is dropped and
    // the reader finds 64.
    for (int i = 0; i < 70; ++i)
        hid.Write(writer, status.data(), 65);
    unsigned char report[65];
    int read = 0;
    // The zero time limit makes the read return at once when the queue is empty, which ends the
    // loop.
    while (hid.Read(reader, report, 65, 0) == 65)
        ++read;
    EXPECT_EQ(read, 64) << "a handle queues at most 64 reports";
    // Draining the reader's queue took nothing from the writer's.
    EXPECT_EQ(hid.Read(writer, report, 65, 0), 65) << "the writer's own queue";

    hid.Unplug(id);
    hid.Replug(id);
    EXPECT_EQ(hid.PathOf(id), path);   // the same number came back
    // The handles were opened before the unplug, so they fail although the same path is present
    // again.
    EXPECT_EQ(hid.Write(writer, status.data(), 65), -1);
    EXPECT_EQ(hid.Read(reader, report, 65, 0), -1);
    // Closing a dead handle is allowed and leaves no violation.
    hid.Close(writer);
    hid.Close(reader);
    EXPECT_TRUE(hid.Violations().empty());
}

TEST(SimTransportTest, TheSerialWheelAnswersOnlyAtItsLine)
{
    VexaSim::SimFtdiPlatform ftdi;
    auto wheel = std::make_shared<VexaSim::SimSerialWheel>("FW000123", 5);
    ftdi.Plug(wheel);
    int count = 0;
    ASSERT_EQ(ftdi.ListDevices(&count), kFtOk);
    FtHandle handle = kNoFtHandle;
    ASSERT_EQ(ftdi.Open(0, &handle), kFtOk);
    FtHandle second = kNoFtHandle;
    // One handle at a time: the second open is refused while the first is in use.
    EXPECT_EQ(ftdi.Open(0, &second), kFtDeviceNotOpened);
    const unsigned char frame[4] = {'#', 0x04, 0x00, '#'};
    unsigned char reply[3] = {};
    int done = 0;
    // At the wrong speed the write still succeeds; the wheel just stays silent, so the read moves
    // 0 bytes, and the mismatch is recorded.
    ASSERT_EQ(ftdi.SetBaudRate(handle, 19200), kFtOk);
    ASSERT_EQ(ftdi.Write(handle, frame, 4, &done), kFtOk);
    ASSERT_EQ(ftdi.Read(handle, reply, 3, &done), kFtOk);
    EXPECT_EQ(done, 0);
    ASSERT_EQ(ftdi.SetBaudRate(handle, 9600), kFtOk);
    // A well-formed frame with an unknown command is recorded as a violation.
    const unsigned char wrong[4] = {'#', 0x07, 0x00, '#'};
    ASSERT_EQ(ftdi.Write(handle, wrong, 4, &done), kFtOk);
    // Targets count from 1 on the wire, so 9 is recorded as position 8. It lies beyond the 5
    // positions and is ignored rather than reported.
    const unsigned char far[4] = {'#', 0x01, 9, '#'};
    ASSERT_EQ(ftdi.Write(handle, far, 4, &done), kFtOk);
    EXPECT_EQ(wheel->IgnoredTargets(), std::vector<int>{8});
    // Two bytes of a frame now, two later: one answer, read in pieces.
    ASSERT_EQ(ftdi.Write(handle, frame, 2, &done), kFtOk);
    ASSERT_EQ(ftdi.Write(handle, frame + 2, 2, &done), kFtOk);
    // The three-byte answer is taken as two bytes and then one, so the unread rest must stay
    // queued.
    ASSERT_EQ(ftdi.Read(handle, reply, 2, &done), kFtOk);
    EXPECT_EQ(done, 2);
    ASSERT_EQ(ftdi.Read(handle, reply + 2, 1, &done), kFtOk);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(reply[1], 5);
    ftdi.Close(handle);
    std::vector<std::string> violations = ftdi.Violations();
    // The wrong speed and the unknown command; the far target adds none.
    ASSERT_EQ(violations.size(), 2u);
    EXPECT_NE(violations[0].find("19200 baud"), std::string::npos);
    EXPECT_NE(violations[1].find("does not know"), std::string::npos);
}

} // namespace
