/*
 * Exercises the side of ImageBufferMMF that makes blocks: Set creates a named object and maps it,
 * retries under the next number when that fails, and drops the old block only once a new one
 * stands. Names come from a counter shared by the whole process, so the tests work out expected
 * names from its current value instead of fixed numbers. Failures are injected through a scripted
 * call table and followed in the log, the error reports, the open descriptors and the names left
 * behind. The last test replaces a mapped block by a heap copy and goes back again.
 */
#include "exposure/buffers/ImageBufferMMF.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "exposure/buffers/IImageBufferFileInfo.h"
#include "support/common/ErrorReportProbe.h"
#include "support/common/OpenDescriptors.h"
#include "support/common/RecordingLog.h"
#include "support/common/TempFolder.h"
#include "support/exposure/ScriptedSharedMemory.h"
#include "support/exposure/SharedMemoryFixture.h"

using namespace VexaCore;
using VexaTest::ShmCall;

namespace {

// Sets the process's umask for a scope.
class ScopedUmask
{
public:
    // umask returns the mask it replaces, so one call both sets the new one and gets the value to
    // restore.
    explicit ScopedUmask(mode_t mask) : saved_(umask(mask)) {}
    ~ScopedUmask() { umask(saved_); }

private:
    mode_t saved_;
};

// The number of the next name depends on the tests that ran before in this process, so each test
// asks Next() just before the Set it wants to follow.
class ImageBufferMMFServer : public VexaTest::SharedMemoryFixture
{
protected:
    // The number the next name will carry.
    static int Next() { return ImageBufferMMF::NameCounter() + 1; }

    VexaTest::RecordingLog log;
};

}   // namespace

TEST_F(ImageBufferMMFServer, MakesPrivateNamedBlocksAndRemovesTheNameOfEachBlockItDrops)
{
    // The umask takes the owner's write bit away; the block must still be 0600.
    ScopedUmask mask(0277);
    // Under this mask a mode of 0600 would come out as 0400 (0600 & ~0277), so the mode has to be
    // set after the object is created. From here the buffer uses k, k + 1 and k + 3; k + 2 is
    // planted.
    const int k = Next();
    {
        // Lives in a scope of its own, so that its destructor has run before the names left are
        // checked.
        ImageBufferMMF buffer;
        unsigned char* block = buffer.Set(1000);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(buffer.Info()->FileName(), BufferName(k));
        EXPECT_TRUE(buffer.Info()->HasFileInfo());
        VexaTest::ObjectStatus status = VexaTest::StatusOf(ObjectPath(k));
        EXPECT_TRUE(status.exists);
        EXPECT_EQ(status.mode, 0600u);
        EXPECT_EQ(status.size, 1000);
        EXPECT_EQ(buffer.NmrBytes(), 1000);
        EXPECT_EQ(buffer.Capacity(), 1000);
        std::memset(block, 0x77, 1000);
        EXPECT_EQ(log.Lines(),
                  (std::vector<std::string>{"Create New File " + std::to_string(k),
                                            "\tImage Created!!", "\tBytes Created!!"}));

        // A smaller image keeps the block and the name.
        buffer.SetStartIndex(10);
        // 400 fits the 1000 bytes in place, so only the count changes and pointers to the block
        // stay valid.
        EXPECT_EQ(buffer.Set(400), block);
        EXPECT_EQ(buffer.NmrBytes(), 400);
        EXPECT_EQ(buffer.Info()->FileName(), BufferName(k));

        // A larger one makes the next name and removes the first; the start index stays.
        unsigned char* larger = buffer.Set(2000);
        ASSERT_NE(larger, nullptr);
        EXPECT_EQ(buffer.Info()->FileName(), BufferName(k + 1));
        EXPECT_FALSE(VexaTest::StatusOf(ObjectPath(k)).exists);
        EXPECT_EQ(VexaTest::StatusOf(ObjectPath(k + 1)).size, 2000);
        EXPECT_EQ(buffer.StartIndex(), 10);
        // Set answers the start of the block, while Bytes() adds the start index kept from the
        // smaller image.
        EXPECT_EQ(buffer.Bytes(), larger + 10);

        // A name that exists already (a crash's leftover, another user's) is skipped and left
        // as it is.
        ASSERT_TRUE(PlantObject(k + 2, 300, 0xEE, 0644));
        ASSERT_NE(buffer.Set(3000), nullptr);
        EXPECT_EQ(buffer.Info()->FileName(), BufferName(k + 3));
        EXPECT_FALSE(VexaTest::StatusOf(ObjectPath(k + 1)).exists);
        VexaTest::ObjectStatus planted = VexaTest::StatusOf(ObjectPath(k + 2));
        EXPECT_EQ(planted.size, 300);
        EXPECT_EQ(planted.mode, 0644u);
        EXPECT_EQ(ContentOf(ObjectPath(k + 2)), std::string(300, '\xEE'));
        // The line is logged before the name is tried, so the skipped k + 2 counts too: k, k + 1,
        // k + 2 and k + 3 make 4.
        EXPECT_EQ(log.Count("Create New File"), 4u);
    }
    // Destruction removes the name of the block it made.
    EXPECT_FALSE(VexaTest::StatusOf(ObjectPath(k + 3)).exists);
    EXPECT_EQ(ObjectsLeft(),
              (std::vector<std::string>{Namespace() + "CorvanMemoryFile" + std::to_string(k + 2)}));
    // The buffer leaves a name it did not make, so the test removes the planted one before the
    // fixture looks for leftovers.
    unlink(ObjectPath(k + 2).c_str());
}

TEST_F(ImageBufferMMFServer, SetZeroClosesTheDescriptorButKeepsTheViewAndTheNameForClients)
{
    const int descriptors = VexaTest::CountOpenDescriptors();
    const int k = Next();
    {
        ImageBufferMMF server;
        unsigned char* block = server.Set(4096);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x3D, 4096);
        // A named block costs one descriptor for as long as the handle is open.
        EXPECT_EQ(VexaTest::CountOpenDescriptors(), descriptors + 1);
        EXPECT_GE(server.Handle(), 0);

        // Zero asks for no new block: it closes the descriptor and answers the old address. A
        // mapping stays valid after its descriptor is closed.
        EXPECT_EQ(server.Set(0), block);
        EXPECT_EQ(server.Handle(), -1);
        EXPECT_EQ(VexaTest::CountOpenDescriptors(), descriptors);
        EXPECT_EQ(server.Bytes(), block);
        EXPECT_EQ(server.Bytes()[4095], 0x3D);
        // A negative size is treated like zero, also when the descriptor is closed already.
        EXPECT_EQ(server.Set(-5), block);

        ImageBufferMMF client;
        // The name outlives the server's descriptor, so a client can still open the block after
        // Set(0).
        client.SetFromFile(4096, 4096, 0, server.Info()->FileName());
        ASSERT_NE(client.Bytes(), nullptr);
        EXPECT_EQ(client.Bytes()[100], 0x3D);
        // One view, two addresses: what the server writes the client reads.
        block[100] = 0x01;
        EXPECT_EQ(client.Bytes()[100], 0x01);
    }
    // The name is removed on destruction although the handle was already -1, so the removal does
    // not depend on an open descriptor.
    EXPECT_FALSE(VexaTest::StatusOf(ObjectPath(k)).exists);
    EXPECT_EQ(VexaTest::CountOpenDescriptors(), descriptors);
}

TEST_F(ImageBufferMMFServer, TenFailedAttemptsAnswerNullAndLeaveTheOldBlockAndNothingElse)
{
    VexaTest::ScriptedSharedMemory script;
    ImageBufferMMF buffer(script.Table());
    unsigned char* block = buffer.Set(100);
    ASSERT_NE(block, nullptr);
    std::memset(block, 0x6B, 100);
    const std::string name = buffer.Info()->FileName();
    const int handle = buffer.Handle();
    // Read after the first Set, so the block in place is k - 1 and the ten attempts take k to k +
    // 9.
    const int k = Next();
    log.Clear();
    VexaTest::ErrorReportProbe reports;

    // A full /dev/shm: every reservation fails.
    script.FailNext(ShmCall::Fallocate, ENOSPC, ImageBufferMMF::Attempts);
    // A null answer means that no attempt worked; the buffer must then still hold everything it
    // had before.
    EXPECT_EQ(buffer.Set(200), nullptr);

    // One line for each of the Attempts tries, each with 28 (ENOSPC). The object is never reported
    // as created, because reserving its memory is part of creating it.
    EXPECT_EQ(log.Count("Create New File"), 10u);
    EXPECT_EQ(log.Count("\tCould not create file mapping object (28).\n"), 10u);
    EXPECT_EQ(log.Count("Image Created"), 0u);
    EXPECT_EQ(reports.Count("MemoryMappedFile"), 10);
    EXPECT_NE(VexaTest::ReadWholeFile(reports.ReportFolder() + "/" +
                                      VexaTest::ListFolder(reports.ReportFolder()).at(0))
                  .find("ErrorCode: 28"),
              std::string::npos);
    // The counter is not set back after a failure, so numbers that failed are not used again.
    EXPECT_EQ(ImageBufferMMF::NameCounter(), k + 9);
    // None of the ten names is left; the old block, its name and its bytes are intact.
    EXPECT_EQ(ObjectsLeft().size(), 1u);
    EXPECT_EQ(buffer.Info()->FileName(), name);
    EXPECT_EQ(buffer.GetRawBytes(), block);
    EXPECT_EQ(buffer.Handle(), handle);
    EXPECT_EQ(buffer.NmrBytes(), 100);
    // Reading the last byte shows that the old view is still mapped, not just that its address is
    // remembered.
    EXPECT_EQ(block[99], 0x6B);
    EXPECT_TRUE(VexaTest::StatusOf(ObjectPath(k - 1)).exists);
}

TEST_F(ImageBufferMMFServer, AFailedViewOrAnExistingNameMovesOnToTheNextNumber)
{
    VexaTest::ScriptedSharedMemory script;
    ImageBufferMMF buffer(script.Table());
    VexaTest::ErrorReportProbe reports;

    int k = Next();
    script.FailNext(ShmCall::Map, ENOMEM);
    ASSERT_NE(buffer.Set(512), nullptr);
    // The object of k was made and only its view failed, with 12 (ENOMEM), so the attempt has to
    // remove that name before it moves on to k + 1.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{"Create New File " + std::to_string(k), "\tImage Created!!",
                                        "\tCould not create bytes 12",
                                        "Create New File " + std::to_string(k + 1),
                                        "\tImage Created!!", "\tBytes Created!!"}));
    EXPECT_EQ(buffer.Info()->FileName(), BufferName(k + 1));
    EXPECT_FALSE(VexaTest::StatusOf(ObjectPath(k)).exists);
    // Only a failed creation is an error report.
    EXPECT_EQ(reports.Total(), 0);

    // A name that exists is skipped without a line of its own.
    k = Next();
    log.Clear();
    // Two names count as taken, so the third attempt, k + 2, gets the block.
    script.FailNext(ShmCall::Open, EEXIST, 2);
    ASSERT_NE(buffer.Set(1024), nullptr);
    EXPECT_EQ(buffer.Info()->FileName(), BufferName(k + 2));
    EXPECT_EQ(log.Count("Create New File"), 3u);
    // An existing name is an expected case: it uses up a number but gives neither an error line
    // nor a report.
    EXPECT_EQ(log.Count("Could not"), 0u);
    EXPECT_EQ(reports.Total(), 0);
    EXPECT_EQ(ObjectsLeft().size(), 1u);

    // Any other failure of the creation is logged and reported.
    k = Next();
    log.Clear();
    // An attempt stops at its first failure, so these two failures cost two numbers and the third
    // attempt, k + 2, succeeds.
    script.FailNext(ShmCall::Chmod, EPERM);
    script.FailNext(ShmCall::Truncate, EFBIG);
    ASSERT_NE(buffer.Set(4096), nullptr);
    EXPECT_EQ(buffer.Info()->FileName(), BufferName(k + 2));
    // 1 is EPERM and 27 is EFBIG, each from an attempt of its own.
    EXPECT_EQ(log.Count("\tCould not create file mapping object (1).\n"), 1u);
    EXPECT_EQ(log.Count("\tCould not create file mapping object (27).\n"), 1u);
    EXPECT_EQ(reports.Count("MemoryMappedFile"), 2);
    // The one name left is the current block's: both half-made objects and the block of 1024 bytes
    // are gone.
    EXPECT_EQ(ObjectsLeft().size(), 1u);
}

TEST_F(ImageBufferMMFServer, SetFromBytesReplacesTheViewByAHeapCopyThatNeverCountsPastItsEnd)
{
    const int k = Next();
    ImageBufferMMF buffer;
    ASSERT_NE(buffer.Set(100), nullptr);
    // Set to something other than 0, so that the reset by SetFromBytes can be seen.
    buffer.SetStartIndex(4);
    // Counted while the named block's descriptor is still open, which is why one fewer is expected
    // after the copy.
    const int descriptors = VexaTest::CountOpenDescriptors();
    log.Clear();

    const char ten[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    buffer.SetFromBytes(10, ten);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"SetFromBytes 10", "--CreateBytes"}));
    // The view is gone, and with it the name this buffer made.
    EXPECT_FALSE(VexaTest::StatusOf(ObjectPath(k)).exists);
    EXPECT_EQ(VexaTest::CountOpenDescriptors(), descriptors - 1);
    EXPECT_EQ(buffer.Handle(), -1);
    EXPECT_EQ(buffer.Capacity(), 10);
    EXPECT_EQ(buffer.StartIndex(), 0);
    ASSERT_NE(buffer.Bytes(), nullptr);
    EXPECT_EQ(buffer.Bytes()[9], 9);
    // The 100 bytes in use are kept, but never counted past the copy.
    EXPECT_EQ(buffer.NmrBytes(), 10);

    // The rows share one buffer and start from the 10-byte copy. A copy of 5 fits and leaves
    // capacity and count at 10, a copy of 20 needs a new heap block and raises both to 20, and the
    // two refused calls leave them there.
    struct Row
    {
        const char* name;
        int length;
        const char* bytes;
        std::vector<std::string> lines;
        int capacity;
        int nmrBytes;
    };
    // The values start at 20 where the first copy started at 0, so the first byte tells which copy
    // is in place.
    const char twenty[20] = {20, 21, 22, 23, 24, 25, 26, 27, 28, 29,
                             30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
    const Row rows[] = {
        {"a shorter copy reuses the heap block", 5, twenty, {"SetFromBytes 5"}, 10, 10},
        {"a longer copy replaces it",
         20,
         twenty,
         {"SetFromBytes 20", "--CreateBytes2 20 to 10"},
         20,
         20},
        {"a negative length changes nothing", -1, twenty, {"SetFromBytes -1"}, 20, 20},
        {"null bytes change nothing", 8, nullptr, {"SetFromBytes 8"}, 20, 20},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        buffer.SetFromBytes(row.length, row.bytes);
        // The call is logged before its arguments are checked, so refused calls leave a line too.
        EXPECT_EQ(log.Lines(), row.lines);
        EXPECT_EQ(buffer.Capacity(), row.capacity);
        EXPECT_EQ(buffer.NmrBytes(), row.nmrBytes);
        EXPECT_EQ(buffer.Bytes()[0], 20);
    }

    // A larger Set goes back to a named block, and the heap copy goes.
    log.Clear();
    // 500 does not fit the 20 heap bytes. The name is k + 1, because the heap copies took no
    // number.
    ASSERT_NE(buffer.Set(500), nullptr);
    EXPECT_EQ(buffer.Info()->FileName(), BufferName(k + 1));
    EXPECT_EQ(buffer.NmrBytes(), 500);
    EXPECT_EQ(log.Count("\tBytes Created!!"), 1u);
}
