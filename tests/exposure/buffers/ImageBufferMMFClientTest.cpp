/*
 * Opens a server's named shared-memory block from a second ImageBufferMMF through SetFromFile and
 * checks what that client maps, keeps or refuses. The fixture's server makes and fills the block
 * first, so the client's bytes can be compared with a known fill. Which path SetFromFile took is
 * read from two places: the recorded log lines and, where a scripted call table is passed in, the
 * number of map, open and unlink calls. Failures end with the errno in the log and no view, and
 * the same client object can be used again afterwards.
 */
#include "exposure/buffers/ImageBufferMMF.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "exposure/buffers/IImageBufferFileInfo.h"
#include "support/common/OpenDescriptors.h"
#include "support/common/RecordingLog.h"
#include "support/exposure/ScriptedSharedMemory.h"
#include "support/exposure/SharedMemoryFixture.h"

using namespace VexaCore;
using VexaTest::ShmCall;

namespace {

// SetFromFile logs one of these two lines first, so the front of the log tells a kept view from a
// new attempt to open.
const std::string UsingOld = "*** Using Old File ***";
const std::string CreatingNew = "*** Creating New File ***";

class ImageBufferMMFClient : public VexaTest::SharedMemoryFixture
{
protected:
    // A server block of bytes bytes, filled with fill.
    void Serve(int bytes, unsigned char fill)
    {
        unsigned char* block = server->Set(bytes);
        // A fatal assertion leaves only this helper; the test body would go on after it.
        ASSERT_NE(block, nullptr);
        std::memset(block, fill, static_cast<size_t>(bytes));
        // Drops the server's own lines, so that the first line a test sees comes from the client.
        log.Clear();
    }
    std::string ServerName() const { return server->Info()->FileName(); }
    // The server goes before the fixture checks that no name is left.
    void TearDown() override
    {
        server.reset();
        SharedMemoryFixture::TearDown();
    }

    std::unique_ptr<ImageBufferMMF> server = std::make_unique<ImageBufferMMF>();
    VexaTest::RecordingLog log;
};

}   // namespace

TEST_F(ImageBufferMMFClient, KeepsItsViewWhileTheNameAndTheSizeAllow)
{
    // Twice the size the client asks for first, so that the third row below can grow its view on
    // the same server block.
    Serve(8192, 0x21);
    VexaTest::ScriptedSharedMemory script;
    // The script is declared first and so destroyed last: the call table outlives the client that
    // was given it.
    ImageBufferMMF client(script.Table());

    // Maps 4096 bytes and counts 4000 of them as image from offset 16, which ends at 4016 and
    // still fits the view.
    client.SetFromFile(4096, 4000, 16, ServerName().c_str());
    ASSERT_NE(client.Bytes(), nullptr);
    EXPECT_EQ(log.Lines().front(), CreatingNew);
    EXPECT_EQ(log.Lines().back().rfind("Created Image (", 0), 0u);
    EXPECT_EQ(client.NmrBytes(), 4000);
    EXPECT_EQ(client.StartIndex(), 16);
    EXPECT_EQ(client.Capacity(), 4096);
    EXPECT_EQ(client.Bytes(), client.GetRawBytes() + 16);
    EXPECT_EQ(client.Bytes()[0], 0x21);
    EXPECT_STREQ(client.Info()->FileName(), ServerName().c_str());
    EXPECT_EQ(script.Calls(ShmCall::Map), 1);
    const unsigned char* view = client.GetRawBytes();

    // The rows run in order on one client and build on each other: 2048 fits the 4096 view and
    // keeps it, 8192 does not and maps again, and the last row finds the 8192 view in place.
    struct Row
    {
        const char* name;
        int mappedSize;
        int nmrBytes;
        std::string line;
        int maps;   // mmap calls so far
    };
    const Row rows[] = {
        {"the same name and size", 4096, 4096, UsingOld, 1},
        {"a smaller size", 2048, 2000, UsingOld, 1},
        {"a larger size", 8192, 8192, CreatingNew, 2},
        {"the larger size again", 8192, 100, UsingOld, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        client.SetFromFile(row.mappedSize, row.nmrBytes, 0, ServerName().c_str());
        EXPECT_EQ(log.Lines().front(), row.line);
        EXPECT_EQ(script.Calls(ShmCall::Map), row.maps);
        EXPECT_EQ(client.NmrBytes(), row.nmrBytes);
        EXPECT_EQ(client.StartIndex(), 0);
        ASSERT_NE(client.Bytes(), nullptr);
        // Reads the last byte of the requested size, not of the counted bytes: index 8191 proves
        // that the third row's view really grew.
        EXPECT_EQ(client.Bytes()[row.mappedSize - 1], 0x21);
    }
    // The larger view has another address, so a pointer taken before SetFromFile has to be fetched
    // again after it.
    EXPECT_NE(client.GetRawBytes(), view);
    EXPECT_EQ(client.Capacity(), 8192);
    // A client never removes the name: it is the server's.
    EXPECT_EQ(script.Calls(ShmCall::Unlink), 0);
}

TEST_F(ImageBufferMMFClient, AMissingNameIsTriedAgainOnceTheServerHasMadeIt)
{
    // The server takes a number only when Set makes a block, so its first name can be worked out
    // before the block exists.
    const int k = ImageBufferMMF::NameCounter() + 1;
    const std::string name = BufferName(k);
    ImageBufferMMF client;

    client.SetFromFile(1024, 1024, 0, name.c_str());
    // The number in brackets is the errno, here 2 for ENOENT; the failed open also costs the
    // client its bytes, which gives the second line.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{CreatingNew, "Could not create file mapping object (2).\n",
                                        "Could not create bytes (2).\n"}));
    EXPECT_EQ(client.Bytes(), nullptr);
    EXPECT_EQ(client.Pixels(), nullptr);
    EXPECT_EQ(client.Capacity(), 0);
    EXPECT_EQ(client.NmrBytes(), 0);
    EXPECT_STREQ(client.Info()->FileName(), name.c_str());

    // The same name and size again: tried again, not "Using Old File" on no view.
    Serve(1024, 0x5C);
    ASSERT_EQ(ServerName(), name);
    client.SetFromFile(1024, 1024, 0, name.c_str());
    EXPECT_EQ(log.Lines().front(), CreatingNew);
    ASSERT_NE(client.Bytes(), nullptr);
    EXPECT_EQ(client.Bytes()[1023], 0x5C);
    EXPECT_EQ(client.NmrBytes(), 1024);
}

TEST_F(ImageBufferMMFClient, ABlockTooSmallForTheSizeIsRefusedInsteadOfMappedPastItsEnd)
{
    Serve(4096, 0x01);
    VexaTest::ScriptedSharedMemory script;
    ImageBufferMMF client(script.Table());
    // Taken before the attempt, because the block itself can be opened and the client must close
    // that descriptor when it refuses the size.
    const int descriptors = VexaTest::CountOpenDescriptors();

    client.SetFromFile(8192, 8192, 0, ServerName().c_str());
    // Only the bytes fail, with 22 (EINVAL): the name was opened, but 8192 is more than the 4096
    // the block has.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{CreatingNew, "Could not create bytes (22).\n"}));
    // The size is checked before mapping. A mapping past the object's end can succeed and then
    // fault at the first access there.
    EXPECT_EQ(script.Calls(ShmCall::Map), 0);
    EXPECT_EQ(client.Bytes(), nullptr);
    EXPECT_EQ(client.Capacity(), 0);
    EXPECT_EQ(VexaTest::CountOpenDescriptors(), descriptors);

    // The count a peer sends is not trusted either: never more than the view holds.
    client.SetFromFile(4096, 1 << 30, 0, ServerName().c_str());
    ASSERT_NE(client.Bytes(), nullptr);
    EXPECT_EQ(client.NmrBytes(), 4096);
    // A negative count becomes 0, while the view of 4096 bytes stays usable.
    client.SetFromFile(4096, -3, 0, ServerName().c_str());
    EXPECT_EQ(client.NmrBytes(), 0);
}

TEST_F(ImageBufferMMFClient, NamesThatWouldBePathsOpenNothing)
{
    VexaTest::ScriptedSharedMemory script;
    ImageBufferMMF client(script.Table());
    const char* names[] = {
        "Global\\..\\..\\etc\\passwd",
        "Global\\a/b",
        "../CorvanMemoryFile1",
        "Global\\",
        "",
        nullptr,
    };
    for (const char* name : names) {
        SCOPED_TRACE(name == nullptr ? "(null)" : name);
        log.Clear();
        client.SetFromFile(64, 64, 0, name);
        EXPECT_EQ(
            log.Lines(),
            (std::vector<std::string>{CreatingNew, "Could not create file mapping object (22).\n",
                                      "Could not create bytes (22).\n"}));
        EXPECT_EQ(client.Bytes(), nullptr);
    }
    // The 22 in the log comes from the check of the name itself; no system call to open was made.
    EXPECT_EQ(script.Calls(ShmCall::Open), 0);
}

TEST_F(ImageBufferMMFClient, ABlockOfAnotherUserIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a block to another user needs root; run as root to check that "
                        "a client refuses it";
    Serve(4096, 0x42);
    ASSERT_EQ(chown(ObjectPath(ServerName().substr(7)).c_str(), 65534, 65534), 0);

    ImageBufferMMF client;
    client.SetFromFile(4096, 4096, 0, ServerName().c_str());
    // Root is normally let past the permission bits, so 13 (EACCES) has to come from the client's
    // own look at the owner.
    EXPECT_EQ(log.Lines(),
              (std::vector<std::string>{CreatingNew, "Could not create file mapping object (13).\n",
                                        "Could not create bytes (13).\n"}));
    EXPECT_EQ(client.Bytes(), nullptr);
}
