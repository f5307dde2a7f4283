// The HID device manager over the HID wrapper and the simulated layer.
#include "device/hid/HIDDeviceManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "device/detect/USBDetectorConsole.h"
#include "device/hid/HIDDeviceFilterEFW.h"
#include "device/hid/HIDDeviceWrapper.h"
#include "device/hid/IHIDDevice.h"
#include "device/hid/IHIDDeviceListener.h"
#include "sim/hid/SimHidWheel.h"
#include "sim/usb/SimLibUSB.h"
#include "support/transport/SimTransportFixture.h"
#include "support/usb/FakeDetector.h"

using VexaCore::HIDDeviceManager;
using VexaCore::IHIDDevice;
using VexaSim::SimHidDevice;
using VexaSim::SimHidWheel;

namespace {

// Records what it hears in a journal shared by the listeners of a test; opens each device it
// is given, as a wheel does.
class Listener : public VexaCore::IHIDDeviceListener
{
public:
    // The journal is held by reference, so it must outlive the listener. Sharing one between
    // listeners is what makes the order across them visible.
    Listener(std::string name, std::vector<std::string>& journal)
        : name_(std::move(name)), journal_(journal)
    {}

    // Opening the device here is why later tests find handles in use, and why a removal is
    // journaled as open.
    void AddDevice(IHIDDevice* device) override
    {
        journal_.push_back(name_ + " add " + device->SerialNumber());
        added.push_back(device);
        device->Open();
    }
    void RemoveDevice(IHIDDevice* device) override
    {
        // Still alive and open while listeners are told.
        journal_.push_back(name_ + " remove " + device->SerialNumber() +
                           (device->IsOpen() ? " open" : " closed"));
        // By default the manager deletes the device once the listeners have been told, so this
        // pointer may be followed later only in a test that has switched the deletion off.
        removed.push_back(device);
    }

    std::vector<IHIDDevice*> added;
    std::vector<IHIDDevice*> removed;

private:
    std::string name_;
    std::vector<std::string>& journal_;
};

class HIDDeviceManagerTest : public VexaTest::SimTransportFixture
{
protected:
    // The manager goes first, while the simulated layer its devices have handles on has not yet
    // been torn down by the base class.
    void TearDown() override
    {
        manager.reset();
        SimTransportFixture::TearDown();
    }

    int PlugWheel(uint32_t serial) { return hid.Plug(std::make_shared<SimHidWheel>(serial)); }

    // The manager is given pointers to the detector, wrapper and filter, so they are declared
    // before it and therefore outlive it.
    VexaTest::FakeDetector detector;
    VexaCore::HIDDeviceWrapper wrapper{&hid};
    VexaCore::HIDDeviceFilterEFW filter;
    std::unique_ptr<HIDDeviceManager> manager =
        std::make_unique<HIDDeviceManager>(&detector, &wrapper, &filter);
    std::vector<std::string> journal;
};

// Both wheels are found by a cycle that runs before any listener exists; AddListener itself then
// replays them in the order they were plugged.
TEST_F(HIDDeviceManagerTest, ALateListenerHearsOfEveryKnownDeviceAtOnceInOrder)
{
    PlugWheel(11);
    PlugWheel(22);
    manager->Cycle();
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
    Listener late("late", journal);
    manager->AddListener(&late);
    EXPECT_EQ(journal, (std::vector<std::string>{"late add 11", "late add 22"}));
}

TEST_F(HIDDeviceManagerTest, AnUnplugReachesEveryListenerInOrderAndTheDeleteClosesTheHandles)
{
    Listener first("first", journal);
    Listener second("second", journal);
    manager->AddListener(&first);
    manager->AddListener(&second);
    int a = PlugWheel(11);
    PlugWheel(22);
    manager->Cycle();
    // A device is announced to all listeners before the next device is announced to any.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"first add 11", "second add 11", "first add 22",
                                        "second add 22"}));
    EXPECT_EQ(hid.NmrOpenHandles(), 4);   // one pair per device, however many listeners open it

    journal.clear();
    hid.Unplug(a);
    // Unplugging from the simulated HID layer does not move the fake detector's count, and Cycle
    // lists again only when that count has moved.
    detector.Change();
    manager->Cycle();
    EXPECT_EQ(journal, (std::vector<std::string>{"first remove 11 open", "second remove 11 open"}));
    EXPECT_EQ(hid.NmrOpenHandles(), 2) << "the deleted device kept its handles";
    // The count goes up once per cycle that changed the device list, not once per device: the two
    // wheels added together made 1, the removal makes 2.
    EXPECT_EQ(manager->DeviceUpdateCount(), 2);
}

TEST_F(HIDDeviceManagerTest, AKeptRemovedDeviceLivesOnAndAReplugMakesANewOne)
{
    Listener listener("l", journal);
    manager->AddListener(&listener);
    // With the deletion off, a removed device passes to whoever holds the pointer, and the test
    // must delete it.
    manager->TEST_DeleteDeviceOnShutdown(false);
    int a = PlugWheel(11);
    manager->Cycle();
    ASSERT_EQ(listener.added.size(), 1u);
    IHIDDevice* old = listener.added[0];

    hid.Unplug(a);
    detector.Change();
    manager->Cycle();
    ASSERT_EQ(listener.removed.size(), 1u);
    std::unique_ptr<IHIDDevice> kept(listener.removed[0]);   // the listener owns it now
    EXPECT_STREQ(kept->SerialNumber(), "11");

    hid.Replug(a);
    detector.Change();
    manager->Cycle();
    ASSERT_EQ(listener.added.size(), 2u);
    // The old device is still alive here, so the new one cannot have been given its address and
    // the comparison truly tells two objects apart.
    EXPECT_NE(listener.added[1], old);
    EXPECT_STREQ(listener.added[1]->SerialNumber(), "11");
    kept.reset();
}

// The second Cycle finds the detector's count unchanged and must not list again. The mouse is
// turned away without being opened.
TEST_F(HIDDeviceManagerTest, ListsOnlyWhenTheCountMovedAndOpensOnlyWheels)
{
    int mouse = hid.Plug(std::make_shared<SimHidDevice>(0x046D, 0xC077, 0x7200, L"Mouse", L""));
    int wheel = PlugWheel(11);
    manager->Cycle();
    manager->Cycle();
    EXPECT_EQ(hid.EnumerateCalls(), 1);
    EXPECT_EQ(hid.OpenCount(mouse), 0);
    EXPECT_EQ(hid.OpenCount(wheel), 2);   // the serial query's two handles

    // A change with the same devices: they are seen again, nothing is added or removed.
    Listener listener("l", journal);
    manager->AddListener(&listener);
    // Drops the add that AddListener replayed for the known wheel, so that anything left in the
    // journal comes from the next cycle.
    journal.clear();
    detector.Change();
    manager->Cycle();
    EXPECT_EQ(hid.EnumerateCalls(), 2);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(manager->DeviceUpdateCount(), 1);
}

// Uses a real detector in place of the fake one: plugging the wheel must move its count through
// the simulated USB bus, and the next Cycle must then list the wheel.
TEST_F(HIDDeviceManagerTest, AWheelMirroredOnTheBusIsCountedByARealDetectorAndListed)
{
    VexaSim::SimLibUSB usb(bus);
    hid.MirrorOn(&bus);
    Listener listener("l", journal);
    {
        VexaSim::SimGate pumping = bus.Gate({VexaSim::SimCallKind::HandleEvents}, false);
        VexaCore::USBDetectorConsole real(&usb, false);
        // Holds the test until the detector has entered its event handling, so that the plug below
        // happens while it is watching.
        ASSERT_TRUE(pumping.WaitEntered(1));
        HIDDeviceManager watched(&real, &wrapper, &filter);
        watched.AddListener(&listener);
        watched.Cycle();   // the first comparison, against -1, lists (nothing yet)
        EXPECT_TRUE(journal.empty());

        // Read before the plug; read afterwards, it could already include the change and the loop
        // would wait for another.
        const int before = real.ChangeCount();
        PlugWheel(4242);
        // A single wait may end without the change, so the count is tested again until it moves or
        // 20 seconds have passed. The assertion after the loop tells the two outcomes apart.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (real.ChangeCount() == before && std::chrono::steady_clock::now() < deadline)
            real.WaitForDeviceChanged(100);
        ASSERT_GT(real.ChangeCount(), before);
        watched.Cycle();
        EXPECT_EQ(journal, std::vector<std::string>{"l add 4242"});
        real.Shutdown();
    }
}

} // namespace
