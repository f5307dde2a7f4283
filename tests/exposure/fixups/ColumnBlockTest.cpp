#include "exposure/fixups/ColumnRepair.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <vector>

#include "camera/VexaCameraDetails.h"
#include "device/eeprom/EEPDevice.h"
#include "exposure/fixups/ColumnRepairEmpty.h"
#include "support/common/FakeCameraIO.h"
#include "support/common/LockHolder.h"
#include "support/usb/Fx2BridgeFixture.h"
#include "support/usb/Fx2Devices.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

constexpr int Start = ColumnRepairConstants::EEPStartAddress;
constexpr int Length = ColumnRepairConstants::EEPLength;

// The camera's column block on the simulated EEPROM (bytes 2000 ... 5999 of the FX2 board's
// memory at 0x51), read and written by ColumnRepair through the system's own EEPDevice on the
// bridge. Every bus call is checked to come from a thread that holds the camera's I/O lock.
class ColumnBlock : public Fx2BridgeFixture
{
protected:
    void SetUp() override
    {
        // The base comes first, because it provides the device that Fx2Devices is built on; the
        // EEPDevice in turn keeps a pointer into devices.
        Fx2BridgeFixture::SetUp();
        devices = std::make_unique<Fx2Devices>(Device());
        eeprom = std::make_unique<EEPDevice>(&devices->i2c);
        details.SetColourType(CameraColourType::Monochrome);
        // Set after the devices are built, so only the bus calls made from here on have to hold
        // the lock.
        bus.SetCallHook([this](const VexaSim::SimCall&) {
            busCalls++;
            if (!io.HeldByCurrentThread())
                unlockedCalls++;
        });
        // The default block: repair on and 3 columns, low byte first, so 0xF4, 0x01 is 0x01F4 =
        // 500.
        Seed(WireBytes{'B', 'A', 'D', 'C', 'O', 'L'}, 1, {0x03, 0x00}, {10, 0, 11, 0, 0xF4, 0x01});
    }

    void TearDown() override
    {
        // Removed before the devices go, so that bus calls during their destruction are not
        // counted as unlocked.
        bus.SetCallHook(nullptr);
        EXPECT_EQ(unlockedCalls.load(), 0) << "bus calls outside the camera I/O lock";
        // Goes before devices, since it points at their I2C member.
        eeprom.reset();
        devices.reset();
        Fx2BridgeFixture::TearDown();
    }

    // A recognisable pattern over the whole block, then its fields.
    void Seed(const WireBytes& mark, uint8_t flag, const WireBytes& count, const WireBytes& list)
    {
        board->WithI2C([&](VexaSim::SimFx2I2C& i2c) {
            // Seven times the address repeats every 256 bytes; adding a / 251 breaks that, so data
            // shifted by a whole 256 bytes is noticed too. Address 2000 gives 14007, which is 183
            // as a byte.
            for (int a = Start; a < Start + Length; ++a)
                i2c.Eeprom()[static_cast<size_t>(a)] = static_cast<uint8_t>(a * 7 + a / 251);
            std::copy(mark.begin(), mark.end(), i2c.Eeprom().begin() + Start);
            i2c.Eeprom()[Start + 6] = flag;
            // The two count bytes lie at offset 2106, with the columns right behind them at 2108,
            // two bytes each. Entries past the given list keep the pattern.
            std::copy(count.begin(), count.end(), i2c.Eeprom().begin() + Start + 2106);
            std::copy(list.begin(), list.end(), i2c.Eeprom().begin() + Start + 2108);
        });
        ClearTraffic();
    }

    // Looks into the simulated chip directly, without a bus command, so a check neither adds
    // traffic nor needs the I/O lock.
    WireBytes Memory(int address, int n)
    {
        return board->WithI2C([&](VexaSim::SimFx2I2C& i2c) {
            return WireBytes(i2c.Eeprom().begin() + address, i2c.Eeprom().begin() + address + n);
        });
    }

    // Each call reads the block anew, so a second Load shows what was really saved and not what
    // the first object remembers.
    std::unique_ptr<ColumnRepair> Load()
    {
        return std::make_unique<ColumnRepair>(&io, &details, eeprom.get());
    }

    std::vector<unsigned short> Columns(ColumnRepair& repair)
    {
        int count = -1;
        // GetColumns is not told how long the array is, so it must have ColumnRoom entries. The
        // fill and the count of -1 make values that were not written stand out.
        std::vector<unsigned short> columns(ColumnRepair::ColumnRoom, 0xEEEE);
        EXPECT_EQ(repair.GetColumns(&count, columns.data()), 0);
        EXPECT_EQ(count, repair.NmrColumn());
        // A negative count would turn into a huge size_t here, so it is taken as 0.
        columns.resize(static_cast<size_t>(count < 0 ? 0 : count));
        return columns;
    }

    // The page writes of the last save (each a bridge I2C command of up to 16 data bytes).
    size_t PageWrites() const { return Commands().size(); }

    FakeCameraIO io;
    VexaCameraDetails details;
    std::unique_ptr<Fx2Devices> devices;
    std::unique_ptr<EEPDevice> eeprom;
    // Atomic because the hook runs on whichever thread makes the bus call, and one test saves from
    // a second thread.
    std::atomic<int> busCalls{0};
    std::atomic<int> unlockedCalls{0};
};

}   // namespace

TEST_F(ColumnBlock, TheBlockIsReadWholeOnceAtConstruction)
{
    auto repair = Load();
    // The first command sends the address 0x07D0 = 2000, the second reads all 4000 bytes at once.
    // 0xA2 and 0xA3 are the chip's address 0x51 shifted left by one, with the lowest bit set for
    // reading.
    EXPECT_EQ(Describe(Commands()),
              Describe(std::vector<WireCommand>{
                  {4, 0xFF, 0, 0, 1, 0, {0xA2, 0x07, 0xD0}, 60000},
                  {4, 0xFF, 0, 0, 1, 4000, {0xA3}, 60000},
              }));
    EXPECT_TRUE(repair->CanFixColumns());
    EXPECT_TRUE(repair->GetFixColumns());
    EXPECT_EQ(Columns(*repair), (std::vector<unsigned short>{10, 11, 500}));
    EXPECT_EQ(repair->GetColumns()[2], 500);
    EXPECT_TRUE(io.Balanced());
    EXPECT_GE(io.LockCount(), 1);
    // Without any bus call the check in TearDown would pass on nothing; this shows that the hook
    // really ran.
    EXPECT_GT(busCalls.load(), 0);
}

// A block holds at most 100 columns, and that limit settles the byte order: 0x03, 0x00 is 3 low
// byte first but 768 the other way, and 0x00, 0x03 the reverse. 0x01, 0x01 is 257 in both orders,
// so no list is taken, yet the flag still counts. Without the mark neither flag nor list is used,
// however good they look.
TEST_F(ColumnBlock, TheCountDecidesTheByteOrderAndTheFlagOnlyOneMeansOn)
{
    struct Row
    {
        const char* name;
        WireBytes mark;
        uint8_t flag;
        WireBytes count;
        WireBytes list;
        bool fix;
        size_t columns;
        std::vector<unsigned short> first;   // the first columns of the list
    };
    const WireBytes mark = {'B', 'A', 'D', 'C', 'O', 'L'};
    const std::vector<Row> rows = {
        {"little-endian",
         mark,
         1,
         {0x03, 0x00},
         {10, 0, 11, 0, 0xF4, 0x01},
         true,
         3,
         {10, 11, 500}},
        {"big-endian", mark, 1, {0x00, 0x03}, {0, 10, 0, 11, 0x01, 0xF4}, true, 3, {10, 11, 500}},
        {"100 little-endian", mark, 0, {100, 0}, {7, 0}, false, 100, {7}},
        {"257 either way", mark, 1, {0x01, 0x01}, {10, 0}, true, 0, {}},
        {"none, flag 2", mark, 2, {0x00, 0x00}, {10, 0}, false, 0, {}},
        {"no mark",
         {'B', 'A', 'D', 'C', 'O', 'X'},
         1,
         {0x03, 0x00},
         {10, 0, 11, 0, 0xF4, 0x01},
         false,
         0,
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Seed(row.mark, row.flag, row.count, row.list);
        auto repair = Load();
        EXPECT_EQ(repair->GetFixColumns(), row.fix);
        const std::vector<unsigned short> columns = Columns(*repair);
        ASSERT_EQ(columns.size(), row.columns);
        EXPECT_EQ(std::vector<unsigned short>(columns.begin(), columns.begin() + row.first.size()),
                  row.first);
    }
}

TEST_F(ColumnBlock, SetColumnsWritesTheListLittleEndianAndEveryOtherByteAsItWas)
{
    // Start from a big-endian block: the save writes little-endian.
    Seed(WireBytes{'B', 'A', 'D', 'C', 'O', 'L'}, 0, {0x00, 0x02}, {0x00, 0x05, 0x00, 0x06});
    const WireBytes before = Memory(Start, Length);
    auto repair = Load();
    ClearTraffic();
    unsigned short columns[] = {10, 11, 500};
    ASSERT_EQ(repair->SetColumns(3, columns), 0);
    // A save writes the whole block, 4000 / 16 = 250 pages, and not just the bytes that changed.
    EXPECT_EQ(PageWrites(), static_cast<size_t>(Length / 16));

    // Built from the memory before the save, so the flag, the mark and the pattern behind the
    // third column all have to survive.
    WireBytes expected = before;
    const WireBytes count = {0x03, 0x00};
    const WireBytes list = {0x0A, 0x00, 0x0B, 0x00, 0xF4, 0x01};
    std::copy(count.begin(), count.end(), expected.begin() + 2106);
    std::copy(list.begin(), list.end(), expected.begin() + 2108);
    EXPECT_EQ(Memory(Start, Length), expected);
    // Spells the bytes out once more, independent of the offsets used to build expected.
    EXPECT_EQ(Memory(Start + 2106, 8), (WireBytes{0x03, 0x00, 0x0A, 0x00, 0x0B, 0x00, 0xF4, 0x01}));
    EXPECT_EQ(Columns(*repair), (std::vector<unsigned short>{10, 11, 500}));
    EXPECT_TRUE(io.Balanced());
}

TEST_F(ColumnBlock, FixColumnsSavesOnlyAChange)
{
    auto repair = Load();
    ClearTraffic();
    EXPECT_EQ(repair->FixColumns(true), 0);   // already on
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(repair->FixColumns(false), 0);
    // A change of the one flag byte costs all 250 page writes, which is why a call that changes
    // nothing has to be caught first.
    EXPECT_EQ(PageWrites(), static_cast<size_t>(Length / 16));
    EXPECT_EQ(Memory(Start + 6, 1), WireBytes{0});
    EXPECT_FALSE(repair->GetFixColumns());
    ClearTraffic();
    EXPECT_EQ(repair->FixColumns(false), 0);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(repair->FixColumns(true), 0);
    EXPECT_EQ(Memory(Start + 6, 1), WireBytes{1});
}

TEST_F(ColumnBlock, ClearColumnsForgetsTheListUntilTheBlockIsReadAgain)
{
    auto repair = Load();
    ClearTraffic();
    // Clears only the copy in memory and sends nothing, so the list is back after the next read.
    // Saving an empty list takes SetColumns with a count of 0.
    EXPECT_EQ(repair->ClearColumns(), 0);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(repair->NmrColumn(), 0);
    EXPECT_TRUE(Columns(*repair).empty());
    repair = Load();   // a reconnect
    EXPECT_EQ(Columns(*repair), (std::vector<unsigned short>{10, 11, 500}));
}

TEST_F(ColumnBlock, ACountTheBlockCannotHoldIsRefusedWithoutTraffic)
{
    auto repair = Load();
    ClearTraffic();
    // One more than the 100 the block can hold.
    std::vector<unsigned short> many(101);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = static_cast<unsigned short>(1000 + i);
    struct Row
    {
        const char* name;
        int count;
        unsigned short* list;
    };
    for (const Row& row :
         {Row{"-1", -1, many.data()}, Row{"101", 101, many.data()}, Row{"null list", 2, nullptr}}) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(repair->SetColumns(row.count, row.list), 1);
        EXPECT_TRUE(Commands().empty());
        // A refused call must leave the loaded list alone as well as the EEPROM.
        EXPECT_EQ(Columns(*repair), (std::vector<unsigned short>{10, 11, 500}));
    }
    int count = 0;
    unsigned short one = 0;
    EXPECT_EQ(repair->GetColumns(nullptr, &one), 1);
    EXPECT_EQ(repair->GetColumns(&count, nullptr), 1);

    // Exactly 100 is still accepted, and reading the block back gives 100 again.
    ASSERT_EQ(repair->SetColumns(100, many.data()), 0);
    EXPECT_EQ(Memory(Start + 2106, 2), (WireBytes{100, 0}));
    EXPECT_EQ(Load()->NmrColumn(), 100);
    // With a count of 0 there is nothing to read from the list, so null is allowed here but not
    // with a count of 2 above.
    ASSERT_EQ(repair->SetColumns(0, nullptr), 0);
    EXPECT_EQ(Load()->NmrColumn(), 0);
}

TEST_F(ColumnBlock, ASaveWaitsForTheCameraIOLock)
{
    auto repair = Load();
    ClearTraffic();
    LockHolder holder(io);
    holder.WaitUntilHeld();
    // Taken once the holder has the lock, so the next lock call counted is the one made by the
    // save.
    const int locksBefore = io.LockCount();
    unsigned short columns[] = {3};
    auto saved = std::async(std::launch::async, [&] { return repair->SetColumns(1, columns); });
    // Waits until the save has asked for the lock; without this the check for no commands could
    // pass just because the thread had not started.
    ASSERT_TRUE(io.WaitForLockCalls(locksBefore + 1, 10000));
    EXPECT_TRUE(Commands().empty());   // waiting for the lock, nothing sent
    holder.Release();
    EXPECT_EQ(saved.get(), 0);
    EXPECT_EQ(PageWrites(), static_cast<size_t>(Length / 16));
}

// Every call that would change or fetch columns answers 5 and leaves its arguments as they were.
TEST(ColumnRepairEmpty, HasNoColumnsAndRefusesEveryChange)
{
    ColumnRepairEmpty& none = ColumnRepairEmpty::App;
    unsigned short columns[] = {1, 2};
    int count = 9;
    EXPECT_FALSE(none.CanFixColumns());
    EXPECT_EQ(none.FixColumns(true), 5);
    EXPECT_EQ(none.SetColumns(2, columns), 5);
    EXPECT_EQ(none.ClearColumns(), 5);
    EXPECT_EQ(none.GetColumns(&count, columns), 5);
    // Still 9: a caller that ignores the status gets no count written.
    EXPECT_EQ(count, 9);
    EXPECT_EQ(none.GetColumns(), nullptr);
    EXPECT_EQ(none.NmrColumn(), 0);
    EXPECT_FALSE(none.GetFixColumns());
    // The pixels come back unchanged, and the null second argument does no harm here.
    none.RepairColumns(columns, nullptr);
    EXPECT_EQ(columns[0], 1);
}
