// The exported USB layer's manager on the simulated bus with a recording client factory.
#include "device/usb/USBDeviceManagerLibUSB.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/usb/IManageableUSBDeviceLibUSB.h"
#include "device/usb/IUSBDeviceClientFactory.h"
#include "device/usb/USBIDCounter.h"
#include "sim/usb/SimLibUSB.h"
#include "support/common/RecordingLog.h"
#include "support/usb/FakeDetector.h"
#include "support/usb/PatternDevice.h"
#include "support/usb/SimBusFixture.h"

using VexaCore::IManageableUSBDeviceLibUSB;
using VexaCore::IUSBDevice;
using VexaCore::USBDeviceManagerLibUSB;
using VexaSim::SimCallKind;

namespace {

// Wants the products it is told to, names them, and keeps those it is told to keep.
class Factory : public VexaCore::IUSBDeviceClientFactory
{
public:
    // Writes the name before deciding, so refused devices have one too and the manager can log it.
    // The hook runs first, which lets a test make something happen in the middle of a listing.
    bool IsAllowed(int vendorID, int productID, char* name) override
    {
        if (onAllowed)
            onAllowed();
        std::snprintf(name, 100, "Device %X", productID);
        // Fills all 100 bytes and leaves no terminating zero, so the manager has to end the string
        // itself.
        if (fillName)
            std::memset(name, 'x', 100);
        return vendorID == 0xF0C5 && productID != 0x1111;
    }
    // Product 0x4444 stands for a device the client turns down after it was opened. The product id
    // is copied while the device is still alive, because a refused pointer in offered can no
    // longer be followed after this returns.
    bool AddDevice(IManageableUSBDeviceLibUSB* device) override
    {
        offered.push_back(device);
        offeredPids.push_back(device->PID());
        if (device->PID() == 0x4444)
            return false;
        kept.push_back(device);
        return true;
    }
    void RemoveDevice(IUSBDevice* device) override { removed.push_back(device); }

    bool fillName = false;
    std::function<void()> onAllowed;
    std::vector<IManageableUSBDeviceLibUSB*> offered;   // refused ones are deleted at once
    std::vector<int> offeredPids;
    std::vector<IManageableUSBDeviceLibUSB*> kept;
    std::vector<IUSBDevice*> removed;
};

class USBDeviceManagerLibUSBTest : public VexaTest::SimBusFixture
{
protected:
    // The manager has to go before the base fixture tears down the bus, since destroying it closes
    // handles and exits its context there.
    void TearDown() override
    {
        manager.reset();
        SimBusFixture::TearDown();
    }

    int Plug(uint16_t product, uint16_t vendor = 0xF0C5)
    {
        return bus.Plug(std::make_shared<VexaTest::PatternDevice>(vendor, product));
    }
    // Kept apart from SetUp so that a test can plug devices and inject faults before the manager
    // exists.
    void Build()
    {
        manager = std::make_unique<USBDeviceManagerLibUSB>(&usb, &detector, &ids, &factory);
    }
    int Listings() const { return bus.CountCalls(SimCallKind::GetDeviceList); }

    VexaSim::SimLibUSB usb{bus};
    VexaTest::FakeDetector detector;
    VexaCore::USBIDCounter ids;
    Factory factory;
    // Declared last, so that it is also destroyed first: it holds pointers to usb, detector, ids
    // and factory.
    std::unique_ptr<USBDeviceManagerLibUSB> manager;
};

TEST_F(USBDeviceManagerLibUSBTest, ListsOnlyWhenEnabledAndOnlyWhenTheCountMoved)
{
    Plug(0x2222);
    Build();
    manager->Cycle();
    EXPECT_EQ(Listings(), 0);
    manager->Enable(true);
    manager->Cycle();   // the first enabled cycle lists without any change
    EXPECT_EQ(Listings(), 1);
    manager->Cycle();
    EXPECT_EQ(Listings(), 1);
    manager->Enable(false);
    // A change while disabled does not cause a listing, although the count has moved since the
    // last one.
    detector.Change();
    manager->Cycle();
    EXPECT_EQ(Listings(), 1);
    EXPECT_EQ(factory.kept.size(), 1u);
}

TEST_F(USBDeviceManagerLibUSBTest, EachDevicesFateIsLogged)
{
    Plug(0x1111);   // 0: not allowed
    Plug(0x2222);   // 1: created
    int failing = Plug(0x3333);   // 2: does not open
    Plug(0x4444);   // 3: refused by the factory
    Plug(0x5678, 0x1234);   // 4: another maker's
    VexaSim::SimFault open;
    open.match.kind = SimCallKind::Open;
    open.match.device = failing;
    open.code = LIBUSB_ERROR_ACCESS;
    // The fault is used up by the first cycle's attempt on this device, so the second cycle can
    // open it. That gives the device a different fate in each of the two listings.
    bus.InjectFault(open);
    Build();
    manager->Enable(true);
    VexaTest::RecordingLog log;
    manager->Cycle();
    detector.Change();
    manager->Cycle();

    std::vector<std::string> lines = log.Lines();
    // The device that did not open was never handed over; ids of failed and refused devices
    // are not given out again.
    EXPECT_EQ(factory.offeredPids, (std::vector<int>{0x2222, 0x4444, 0x3333, 0x4444}));
    // Ids are used up in the order of the attempts: 1 for 0x2222, 2 for the failed 0x3333, 3 for
    // the refused 0x4444, then 4 for 0x3333 when it opens in the second cycle. The number at the
    // start of a fate line is the position in the listing, not this id.
    EXPECT_EQ(factory.kept[0]->DeviceID(), 1);
    EXPECT_EQ(factory.kept[1]->DeviceID(), 4);
    const std::vector<std::string> first = {
        "USBDeviceManagerLibUSB::Cycle - 5 Device(s)",
        "\t0 NotAllowed F0C5 1111 Device 1111",
        "\t1 Created F0C5 2222 Device 2222",
        "\t2 Could Not Create F0C5 3333 Device 3333",
        "\t3 Not Created F0C5 4444 Device 4444",
        "\t4 NotAllowed 1234 5678 Device 5678",
        "There are 1 libusb device(s)",
        "\t1\tDevice 2222\tF0C5\t2222",
    };
    const std::vector<std::string> second = {
        "USBDeviceManagerLibUSB::Cycle - 5 Device(s)",
        "\t0 NotAllowed F0C5 1111 Device 1111",
        "\t1 AlreadyInList F0C5 2222 Device 2222",
        "\t2 Created F0C5 3333 Device 3333",
        "\t3 Not Created F0C5 4444 Device 4444",
        "\t4 NotAllowed 1234 5678 Device 5678",
        "There are 2 libusb device(s)",
        "\t1\tDevice 2222\tF0C5\t2222",
        "\t4\tDevice 3333\tF0C5\t3333",
    };
    // Compares the complete log, so an extra, missing or reordered line fails the test as well.
    std::vector<std::string> all = first;
    all.insert(all.end(), second.begin(), second.end());
    EXPECT_EQ(lines, all);
    // Refused devices are closed again: only the two kept ones hold handles.
    EXPECT_EQ(bus.NmrOpenHandles(), 2);
}

TEST_F(USBDeviceManagerLibUSBTest, TheFactorysNameIsCutAtItsLastCharacter)
{
    Plug(0x2222);
    factory.fillName = true;
    Build();
    manager->Enable(true);
    manager->Cycle();
    ASSERT_EQ(factory.kept.size(), 1u);
    EXPECT_EQ(std::string(factory.kept[0]->Name()), std::string(99, 'x'));
}

TEST_F(USBDeviceManagerLibUSBTest, ARemovedDeviceIsShutDownAtOnceAndLivesOnAnsweringFalse)
{
    int device = Plug(0x2222);
    Build();
    manager->Enable(true);
    manager->Cycle();
    ASSERT_EQ(factory.kept.size(), 1u);
    // Removal shuts the device down but does not delete it, so a client still holding this pointer
    // can go on calling it. The calls below answer false and leave no trace on the bus.
    IManageableUSBDeviceLibUSB* held = factory.kept[0];
    bus.Unplug(device);
    detector.Change();
    manager->Cycle();
    ASSERT_EQ(factory.removed.size(), 1u);
    EXPECT_EQ(factory.removed[0], held);
    EXPECT_EQ(bus.NmrOpenHandles(), 0);
    bus.ClearTrace();
    unsigned char data[64] = {};
    EXPECT_FALSE(held->BulkRead(0x81, data, 64, 100));
    EXPECT_FALSE(held->ControlWrite(1, 0, 0, nullptr, 0));
    EXPECT_EQ(held->LibUSBDeviceHandle(), nullptr);
    EXPECT_TRUE(bus.Trace().empty());
    // The bus's teardown checks that no reference of the removed device was kept.
}

TEST_F(USBDeviceManagerLibUSBTest, AChangeCountedDuringTheListingListsAgain)
{
    Plug(0x2222);
    Build();
    manager->Enable(true);
    // Counts one change while the first listing is still being worked through. The manager must
    // not treat that change as covered by the running listing: the second cycle lists again, and
    // the third finds nothing new.
    factory.onAllowed = [this] {
        factory.onAllowed = nullptr;
        detector.Change();
    };
    manager->Cycle();
    EXPECT_EQ(Listings(), 1);
    manager->Cycle();
    EXPECT_EQ(Listings(), 2);
    manager->Cycle();
    EXPECT_EQ(Listings(), 2);
}

TEST_F(USBDeviceManagerLibUSBTest, AFailedListingChangesNothingAndIsTriedAgain)
{
    Plug(0x2222);
    Build();
    manager->Enable(true);
    manager->Cycle();
    ASSERT_EQ(factory.kept.size(), 1u);
    // Injected after a good first cycle, so there is a kept device that a careless reading of the
    // failure as an empty list would remove. The -11 in the log is the value of
    // LIBUSB_ERROR_NO_MEM.
    VexaSim::SimFault listing;
    listing.match.kind = SimCallKind::GetDeviceList;
    listing.code = LIBUSB_ERROR_NO_MEM;
    bus.InjectFault(listing);
    detector.Change();
    VexaTest::RecordingLog log;
    manager->Cycle();
    EXPECT_TRUE(log.Contains("LibUSB GetDeviceList Failed: -11"));
    EXPECT_TRUE(factory.removed.empty());
    EXPECT_EQ(bus.NmrOpenHandles(), 1);
    manager->Cycle();   // no new change: the failed listing is tried again
    // One good listing, the failed one and its repeat make three. The kept device is then found as
    // AlreadyInList, so it was neither dropped nor opened a second time.
    EXPECT_EQ(Listings(), 3);
    EXPECT_TRUE(log.Contains("\t0 AlreadyInList F0C5 2222 Device 2222"));
}

TEST_F(USBDeviceManagerLibUSBTest, DestructionDeletesEverythingWithoutTheFactory)
{
    Plug(0x2222);
    Plug(0x3333);
    Build();
    manager->Enable(true);
    manager->Cycle();
    ASSERT_EQ(factory.kept.size(), 2u);
    // Destroying the manager closes both handles and exits the context once, but does not call
    // RemoveDevice, so clients get no notice and their pointers end here.
    manager.reset();
    EXPECT_TRUE(factory.removed.empty());
    EXPECT_EQ(bus.NmrOpenHandles(), 0);
    EXPECT_EQ(bus.CountCalls(SimCallKind::Exit), 1);
}

TEST_F(USBDeviceManagerLibUSBTest, WithoutAContextNothingIsListed)
{
    // The fault is in place before Build, so the manager never gets a context. Enabled cycles then
    // do nothing, and destruction must not call Exit for a context that was not created.
    VexaSim::SimFault init;
    init.match.kind = SimCallKind::Init;
    init.code = LIBUSB_ERROR_OTHER;
    bus.InjectFault(init);
    Plug(0x2222);
    Build();
    manager->Enable(true);
    manager->Cycle();
    EXPECT_EQ(Listings(), 0);
    EXPECT_TRUE(factory.offered.empty());
    manager.reset();
    EXPECT_EQ(bus.CountCalls(SimCallKind::Exit), 0);
}

TEST(USBIDCounterTest, IdsCountFromOneAndAreNeverReused)
{
    VexaCore::USBIDCounter ids;
    EXPECT_EQ(ids.GetNextID(), 1);
    EXPECT_EQ(ids.GetNextID(), 2);
    EXPECT_EQ(ids.GetNextID(), 3);
}

} // namespace
