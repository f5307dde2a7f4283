/*
 * Builds simulated FX3 cameras by product ID and checks which sensor registers their start-up
 * reads back and how many complaints it logs. Each pass makes a rig, plants a changed or default
 * register value where the case needs one, and only then calls Build, because the reads happen
 * during that call. The simulated sensor's list of read requests and the log counts are compared
 * afterwards.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "device/fx3/FX3FPGARegisterSetupSonyIMX428.h"
#include "sim/usb/SimFx3Sensor.h"
#include "support/camera/Fx3CameraFixture.h"

namespace VexaTest {
namespace {

using namespace VexaCore;
using Bytes = VexaSim::SimFx3Sensor::Bytes;

class FX3CameraRegisterCheckTest : public Fx3CameraFixture
{
protected:
    // Changes a register once the power-up's set-up is done (its last step writes value 8),
    // so that the check, not the set-up, meets the changed value.
    void CorruptAfterSetUp(uint8_t target, uint16_t address, uint8_t value)
    {
        // Needs a rig from MakeRig, and must run before Build, which sends the command that
        // triggers the callback. The raw pointer is captured because the callback belongs to the
        // same simulated camera it changes.
        VexaSim::SimFx3Camera* sim = &rig->Sim();
        sim->OnCommand(8, [sim, target, address, value](const auto&) {
            sim->Sensor().CorruptRegister(target, address, value);
        });
    }
};

TEST_F(FX3CameraRegisterCheckTest, TheIMX304ChecksOneRegister)
{
    for (bool corrupt : {false, true}) {
        SCOPED_TRACE(corrupt ? "corrupted" : "as set up");
        log.Clear();
        MakeRig(0xDFC5);
        if (corrupt)
            CorruptAfterSetUp(0x02, 0x01, 0x11);
        ASSERT_TRUE(rig->Build(false)->IsInit());
        // The second byte is the chip number with 0x80 set: chip 0x02 gives 0x82. The third is
        // address 0x01, the register corrupted above.
        EXPECT_EQ(rig->Sim().Sensor().Reads(), std::vector<Bytes>{Bytes({0x02, 0x82, 0x01, 0x01})});
        EXPECT_EQ(log.Count("Not Expected!!"), corrupt ? 1u : 0u);
        rig.reset();
    }
}

TEST_F(FX3CameraRegisterCheckTest, TheIMX428ChecksWhatItsSetUpWrote)
{
    const ChipRegisterWrite first = FX3FPGARegisterSetupSonyIMX428::Frames(false)[0];
    for (bool corrupt : {false, true}) {
        SCOPED_TRACE(corrupt ? "corrupted" : "as set up");
        log.Clear();
        MakeRig(0xDFC2);
        // Inverting every bit guarantees a value different from the one written, whatever the
        // table holds.
        if (corrupt)
            CorruptAfterSetUp(first.chip, first.address, static_cast<uint8_t>(~first.value));
        ASSERT_TRUE(rig->Build(false)->IsInit());
        const std::vector<Bytes> reads = rig->Sim().Sensor().Reads();
        ASSERT_EQ(reads.size(), 214u);
        EXPECT_EQ(
            reads[0],
            Bytes({0x02, static_cast<unsigned char>(first.chip | 0x80), first.address, 0x01}));
        for (const Bytes& read : reads) {
            // Masking with 0x7F drops the 0x80 read bit and leaves the chip number, so 0x82
            // becomes 0x02.
            EXPECT_GE(read[1] & 0x7F, 0x02);
            EXPECT_LE(read[1] & 0x7F, 0x19);
        }
        EXPECT_EQ(log.Count("Not Expected!!"), corrupt ? 1u : 0u);
        rig.reset();
    }
}

struct WideRow
{
    const char* name;
    uint8_t seeded;
    size_t notZero;
    size_t notExpected;
};

TEST_F(FX3CameraRegisterCheckTest, TheIMX455ChecksItsFirstHundredWideRegisters)
{
    // The two messages are independent: 0x40 is expected yet not zero, 0 is only unexpected, and
    // 0x12 earns both for each of the 100 reads.
    const WideRow rows[] = {
        {"0x40", 0x40, 100, 0},
        {"0", 0x00, 0, 100},
        {"0x12", 0x12, 100, 100},
    };
    for (const WideRow& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        MakeRig(0xDFC8);
        rig->Sim().Sensor().SetWideDefault(row.seeded);
        ASSERT_TRUE(rig->Build(false)->IsInit());
        const std::vector<Bytes> reads = rig->Sim().Sensor().Reads();
        ASSERT_EQ(reads.size(), 100u);
        EXPECT_EQ(reads[0], Bytes({0x03, 0x82, 0x00, 0x00, 0x01}));
        EXPECT_EQ(reads[99], Bytes({0x03, 0x82, 0x00, 99, 0x01}));
        EXPECT_EQ(log.Count("Not 0"), row.notZero);
        EXPECT_EQ(log.Count("Not Expected!!"), row.notExpected);
        rig.reset();
    }
}

TEST_F(FX3CameraRegisterCheckTest, OtherModelsReadNoRegister)
{
    for (uint16_t pid : {0xDFC4, 0xDFC7, 0xDFCC, 0xDFC1, 0xDFCA}) {
        SCOPED_TRACE(pid);
        MakeRig(pid);
        ASSERT_TRUE(rig->Build(false)->IsInit());
        EXPECT_TRUE(rig->Sim().Sensor().Reads().empty());
        rig.reset();
    }
}

}   // namespace
}   // namespace VexaTest
