// The shared-memory buffer across processes: the probe program (tests/exposure/shm_probe) runs
// as a fresh process by fork and exec, with this test's namespace.
#include "exposure/buffers/ImageBufferMMF.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exposure/buffers/IImageBufferFileInfo.h"
#include "support/common/ChildProcess.h"
#include "support/exposure/SharedMemoryFixture.h"
#include "support/exposure/ShmPattern.h"

using namespace VexaCore;

namespace {

class ImageBufferMMFProcess : public VexaTest::SharedMemoryFixture
{
protected:
    std::vector<std::string> Environment() const { return {"VEXA_SHM_NAMESPACE=" + Namespace()}; }

    // Runs the probe's client against name; answers its exit status.
    int RunClient(int mappedSize, int nmrBytes, int startIndex, const std::string& name,
                  unsigned seed) const
    {
        VexaTest::ChildProcess child(VEXA_SHM_PROBE,
                                     {"client", std::to_string(mappedSize),
                                      std::to_string(nmrBytes), std::to_string(startIndex), name,
                                      std::to_string(seed)},
                                     Environment());
        EXPECT_TRUE(child.Started());
        return child.Wait();
    }
};

}   // namespace

TEST_F(ImageBufferMMFProcess, AFreshProcessNamesItsFirstBlockOneAndSkipsNamesThatExist)
{
    VexaTest::ChildProcess probe(VEXA_SHM_PROBE, {"serve"}, Environment());
    ASSERT_TRUE(probe.Started());
    std::string line;

    ASSERT_TRUE(probe.Send("set 1000"));
    ASSERT_TRUE(probe.ReadLine(line));
    EXPECT_EQ(line, "Global\\CorvanMemoryFile1");
    VexaTest::ObjectStatus first = VexaTest::StatusOf(ObjectPath(1));
    EXPECT_TRUE(first.exists);
    EXPECT_EQ(first.mode, 0600u);
    EXPECT_EQ(first.size, 1000);

    ASSERT_TRUE(probe.Send("set 2000"));
    ASSERT_TRUE(probe.ReadLine(line));
    EXPECT_EQ(line, "Global\\CorvanMemoryFile2");
    EXPECT_FALSE(VexaTest::StatusOf(ObjectPath(1)).exists);
    EXPECT_EQ(VexaTest::StatusOf(ObjectPath(2)).size, 2000);

    // Name 3 exists before the probe needs it: 4 is used and 3 stays untouched.
    ASSERT_TRUE(PlantObject(3, 64, 0x33));
    ASSERT_TRUE(probe.Send("set 3000"));
    ASSERT_TRUE(probe.ReadLine(line));
    EXPECT_EQ(line, "Global\\CorvanMemoryFile4");
    EXPECT_FALSE(VexaTest::StatusOf(ObjectPath(2)).exists);
    EXPECT_EQ(VexaTest::StatusOf(ObjectPath(4)).size, 3000);
    EXPECT_EQ(ContentOf(ObjectPath(3)), std::string(64, '\x33'));

    ASSERT_TRUE(probe.Send("quit"));
    EXPECT_EQ(probe.Wait(), 0);
    // The probe's buffer removed its own name when it went; the planted one is ours.
    EXPECT_FALSE(VexaTest::StatusOf(ObjectPath(4)).exists);
    EXPECT_TRUE(VexaTest::StatusOf(ObjectPath(3)).exists);
    unlink(ObjectPath(3).c_str());
}

TEST_F(ImageBufferMMFProcess, AnotherProcessReadsTheImageByNameAndWritesIntoTheSameBlock)
{
    constexpr int Size = 4 << 20;
    constexpr unsigned Seed = 17;
    constexpr int StartIndex = 12;
    ImageBufferMMF server;
    unsigned char* block = server.Set(Size);
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < Size; ++i)
        block[i] = VexaTest::ShmPatternByte(static_cast<size_t>(i), Seed);
    server.SetStartIndex(StartIndex);
    const std::string name = server.Info()->FileName();

    EXPECT_EQ(RunClient(Size, server.NmrBytes(), server.StartIndex(), name, Seed), 0);
    EXPECT_EQ(block[Size - 1], VexaTest::ShmMarker);

    // A client that expects other bytes notices (the probe really checks).
    block[Size - 1] = VexaTest::ShmPatternByte(Size - 1, Seed);
    EXPECT_EQ(RunClient(Size, server.NmrBytes(), server.StartIndex(), name, Seed + 1), 4);

    // Once the server has replaced its block, the old name opens nothing.
    ASSERT_NE(server.Set(2 * Size), nullptr);
    EXPECT_NE(server.Info()->FileName(), name);
    EXPECT_EQ(RunClient(Size, Size, 0, name, Seed), 2);
}
