// The FTDI device, wrapper and manager over the simulated layer, and the manager over the real
// libftdi layer on a scripted libftdi.
#include "device/ftdi/FTDIDeviceManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/ftdi/FTDIDevice.h"
#include "device/ftdi/FTDIDeviceFilterEFW.h"
#include "device/ftdi/FTDIDeviceWrapper.h"
#include "device/ftdi/IFTDIDeviceListener.h"
#include "platform/ftdi/FtdiPlatformLibftdi.h"
#include "sim/ftdi/SimSerialWheel.h"
#include "support/transport/ScriptedLibftdi.h"
#include "support/transport/SimTransportFixture.h"
#include "support/usb/FakeDetector.h"

using VexaCore::FTDIDeviceManager;
using VexaCore::IFTDIDevice;
using VexaSim::SimFtdiDevice;
using VexaSim::SimSerialWheel;

namespace {

// Writes each callback into a journal that several listeners can share, which makes the order
// between listeners testable. The device pointers it collects are not owned here, and those in
// removed may already be deleted once the cycle has ended.
class Listener : public VexaCore::IFTDIDeviceListener
{
public:
    Listener(std::string name, std::vector<std::string>& journal)
        : name_(std::move(name)), journal_(journal)
    {}

    void AddDevice(IFTDIDevice* device) override
    {
        // The serial number is copied into the text during the callback, while the device is
        // certain to exist.
        journal_.push_back(name_ + " add " + device->SerialNumber());
        added.push_back(device);
    }
    void RemoveDevice(IFTDIDevice* device) override
    {
        journal_.push_back(name_ + " remove " + device->SerialNumber());
        removed.push_back(device);
    }

    std::vector<IFTDIDevice*> added;
    std::vector<IFTDIDevice*> removed;

private:
    std::string name_;
    std::vector<std::string>& journal_;
};

class FTDIDeviceManagerTest : public VexaTest::SimTransportFixture
{
protected:
    // The manager goes first, because the devices it holds have handles open on the simulated
    // layer that the base class then tears down.
    void TearDown() override
    {
        manager.reset();
        SimTransportFixture::TearDown();
    }

    int PlugWheel(const std::string& serial)
    {
        return ftdi.Plug(std::make_shared<SimSerialWheel>(serial));
    }
    int PlugCable() { return ftdi.Plug(std::make_shared<SimFtdiDevice>("USB-Serial Cable", "C1")); }

    VexaTest::FakeDetector detector;
    VexaCore::FTDIDeviceWrapper wrapper{&ftdi};
    VexaCore::FTDIDeviceFilterEFW filter;
    // Built from the addresses of the three members above, so it has to be declared after them.
    std::unique_ptr<FTDIDeviceManager> manager =
        std::make_unique<FTDIDeviceManager>(&detector, &wrapper, &filter);
    std::vector<std::string> journal;
};

TEST_F(FTDIDeviceManagerTest, WheelsAreOpenedAtTheFreshLineAndOtherDevicesNever)
{
    int cable = PlugCable();
    int wheel = PlugWheel("FW000123");
    Listener listener("l", journal);
    manager->AddListener(&listener);
    // The first cycle lists the bus without a reported change. The second finds nothing new and
    // must neither announce nor open the wheel again, nor raise the update count.
    manager->Cycle();
    manager->Cycle();
    EXPECT_EQ(journal, std::vector<std::string>{"l add FW000123"});
    EXPECT_EQ(ftdi.OpenCount(cable), 0);
    EXPECT_EQ(ftdi.OpenCount(wheel), 1);
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);

    // The wheel speaks at once at the line of a fresh open.
    IFTDIDevice* device = listener.added.at(0);
    EXPECT_TRUE(device->IsOpen());
    EXPECT_STREQ(device->DeviceName(), "Vexa Filter Wheel");
    EXPECT_TRUE(ftdi.LineOf(wheel).IsWheelLine());
    EXPECT_EQ(ftdi.LineOf(wheel).readMs, 5000);
    EXPECT_EQ(ftdi.LineOf(wheel).writeMs, 100);
    // This frame asks for the position. The answer has three bytes with the position in the
    // middle, and a fresh wheel stands at 1.
    const unsigned char position[4] = {'#', 0x02, 0x00, '#'};
    ASSERT_TRUE(device->WriteBytes(position, 4));
    unsigned char reply[3] = {};
    ASSERT_TRUE(device->ReadBytes(reply, 3));
    EXPECT_EQ(reply[1], 1);

    // Closed: no I/O reaches the layer; open again: it does.
    int calls = ftdi.IoCalls();
    device->Close();
    EXPECT_FALSE(device->WriteBytes(position, 4));
    // An unchanged call count proves that the device refused the write itself rather than the
    // layer failing it.
    EXPECT_EQ(ftdi.IoCalls(), calls);
    device->Open();
    EXPECT_TRUE(device->WriteBytes(position, 4));
    EXPECT_TRUE(device->ReadBytes(reply, 3));
}

TEST_F(FTDIDeviceManagerTest, AHeldWheelStaysListedAcrossAChange)
{
    int wheel = PlugWheel("FW000123");
    Listener listener("l", journal);
    manager->AddListener(&listener);
    manager->Cycle();
    PlugCable();
    detector.Change();
    manager->Cycle();
    // A second change is reported with nothing altered on the bus. In both rounds the wheel is
    // already held open, so it must be recognised without a new open or a remove and add.
    detector.Change();
    manager->Cycle();
    EXPECT_EQ(journal, std::vector<std::string>{"l add FW000123"});
    EXPECT_EQ(ftdi.OpenCount(wheel), 1);
    EXPECT_EQ(ftdi.NmrOpenHandles(), 1);
}

TEST_F(FTDIDeviceManagerTest, ADeviceThatCannotBeReadOrOpenedHidesNothingBehindIt)
{
    int broken = PlugWheel("FW000001");
    ftdi.SetUnreadableStrings(broken, true);
    int busy = PlugWheel("FW000002");
    // Just one open fails. The wheel stays out for this cycle, but the one behind it must still be
    // reached.
    ftdi.FailOpens(busy, 1);
    PlugWheel("FW000003");
    Listener listener("l", journal);
    manager->AddListener(&listener);
    manager->Cycle();
    EXPECT_EQ(journal, std::vector<std::string>{"l add FW000003"});

    // Both come in at the next change once they can be read and opened.
    ftdi.SetUnreadableStrings(broken, false);
    // The busy wheel needs no reset, as its single failure was spent in the first cycle. The
    // newcomers are announced after the third wheel, which is not announced again.
    detector.Change();
    manager->Cycle();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"l add FW000003", "l add FW000001", "l add FW000002"}));
}

TEST_F(FTDIDeviceManagerTest, AnUnplugIsHeardByEveryListenerThenTheDeviceIsDeleted)
{
    Listener first("first", journal);
    Listener second("second", journal);
    manager->AddListener(&first);
    int wheel = PlugWheel("FW000123");
    manager->Cycle();
    // A listener that joins late is told at once about the devices already listed, without another
    // cycle.
    manager->AddListener(&second);
    EXPECT_EQ(journal, (std::vector<std::string>{"first add FW000123", "second add FW000123"}));

    journal.clear();
    ftdi.Unplug(wheel);
    detector.Change();
    manager->Cycle();
    EXPECT_EQ(journal,
              (std::vector<std::string>{"first remove FW000123", "second remove FW000123"}));
    // The count falls to 0 because deleting the removed device closes its handle.
    EXPECT_EQ(ftdi.NmrOpenHandles(), 0) << "the deleted device kept its handle";

    // A re-plug (a new bus address) is a new object.
    ftdi.Replug(wheel);
    detector.Change();
    manager->Cycle();
    ASSERT_EQ(first.added.size(), 2u);
    EXPECT_EQ(ftdi.OpenCount(wheel), 2) << "the re-plugged wheel did not get a device of its own";
    // Three updates: the first listing, the unplug and the re-plug.
    EXPECT_EQ(manager->DeviceUpdateCount(), 3);
}

TEST_F(FTDIDeviceManagerTest, AKeptRemovedDeviceBelongsToItsListener)
{
    Listener listener("l", journal);
    manager->AddListener(&listener);
    // With this switched off, the manager reports the removal but leaves the object alive, so
    // ownership passes to the listener.
    manager->TEST_DeleteDeviceOnShutdown(false);
    int wheel = PlugWheel("FW000123");
    manager->Cycle();
    ftdi.Unplug(wheel);
    detector.Change();
    manager->Cycle();
    ASSERT_EQ(listener.removed.size(), 1u);
    // The wheel is gone from the bus, yet its handle stays open for as long as the object exists.
    EXPECT_EQ(ftdi.NmrOpenHandles(), 1);
    delete listener.removed[0];   // the listener's to delete: that closes the handle
    EXPECT_EQ(ftdi.NmrOpenHandles(), 0);
}

TEST_F(FTDIDeviceManagerTest, TheSerialWheelAnswersItsThreeFrames)
{
    // The second argument is the number the wheel reports in answer to the first frame, checked
    // below as the middle byte between 0xA5 and 0x5A.
    auto wheel = std::make_shared<SimSerialWheel>("FW000123", 7);
    ftdi.Plug(wheel);
    // This test goes without the manager, so it has to enumerate itself before creating a device
    // by index.
    int count = wrapper.ReEnumerateDevices();
    ASSERT_EQ(count, 1);
    char name[100] = "";
    char serial[100] = "";
    std::unique_ptr<IFTDIDevice> device(wrapper.CreateFTDIDevice(0, name, serial));
    ASSERT_NE(device, nullptr);
    // In order: ask for the count, start a move, ask for the position. The move byte 0x04 leads to
    // target 3, so it is not the position number itself.
    const unsigned char frames[3][4] = {
        {'#', 0x04, 0x00, '#'}, {'#', 0x01, 0x04, '#'}, {'#', 0x02, 0x00, '#'}};
    unsigned char reply[3] = {};
    ASSERT_TRUE(device->WriteBytes(frames[0], 4));
    ASSERT_TRUE(device->ReadBytes(reply, 3));
    EXPECT_EQ(reply[0], 0xA5);
    EXPECT_EQ(reply[1], 7);
    EXPECT_EQ(reply[2], 0x5A);
    ASSERT_TRUE(device->WriteBytes(frames[1], 4));   // toward position 3, no answer
    EXPECT_FALSE(device->ReadBytes(reply, 3));
    ASSERT_TRUE(device->WriteBytes(frames[2], 4));
    ASSERT_TRUE(device->ReadBytes(reply, 3));
    EXPECT_EQ(reply[1], 2);   // one step on, 1-based
    // The target is still 3 while the position just read is 2: the move is under way and advances
    // step by step.
    EXPECT_EQ(wheel->Target(), 3);
}

// The manager over the real libftdi layer: listing a mount's cable and a wheel, and keeping
// the wheel, never claims the cable.
TEST(FTDIDeviceManagerLibftdiTest, ACycleNeverClaimsAnUnrelatedCable)
{
    // The script is shared state reached through static calls, so it is reset before use.
    VexaTest::ScriptedLibftdi::Reset();
    auto& script = VexaTest::ScriptedLibftdi::Get();
    script.devices = {{1, 4, "USB-Serial Cable", "CABLE01"},
                      {1, 7, "Vexa Filter Wheel", "FW000123"}};
    {
        // These objects live in their own block and are declared in the order in which they depend
        // on each other. They are destroyed in reverse, so the counts after the block see
        // everything released.
        VexaCore::Platform::FtdiPlatformLibftdi layer(VexaTest::ScriptedLibftdi::Table());
        VexaTest::FakeDetector detector;
        VexaCore::FTDIDeviceWrapper wrapper(&layer);
        VexaCore::FTDIDeviceFilterEFW filter;
        FTDIDeviceManager manager(&detector, &wrapper, &filter);
        std::vector<std::string> journal;
        Listener listener("l", journal);
        manager.AddListener(&listener);
        manager.Cycle();
        detector.Change();
        manager.Cycle();
        EXPECT_EQ(journal, std::vector<std::string>{"l add FW000123"});
        // Even the wheel is unclaimed after two cycles, although it has been announced and is
        // held. Listing and keeping a device must do without a claim.
        EXPECT_TRUE(script.claims.empty());

        const unsigned char count[4] = {'#', 0x04, 0x00, '#'};
        ASSERT_TRUE(listener.added.at(0)->WriteBytes(count, 4));
        // The first write brings the one claim, at address 7, which is the wheel; the cable at
        // address 4 stays free.
        ASSERT_EQ(script.claims.size(), 1u);
        EXPECT_EQ(script.claims[0].address, 7);
    }
    // One close for the one wheel, and no context left over from the listings.
    EXPECT_EQ(script.closes, 1);
    EXPECT_EQ(script.liveContexts, 0);
}

} // namespace
