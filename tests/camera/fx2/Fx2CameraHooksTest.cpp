/*
 * Checks what a camera does when its command exchange goes wrong or is still under way. One test
 * makes a command delivery fail, lets the family's own recovery run and looks at what reached the
 * simulated board. The other holds a camera thread inside a command while a second thread deletes
 * the camera, and checks the order in which the two finish. Both build the camera anew for each
 * row and end it before the next, so fault, log and command counts belong to one camera.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "camera/fx2/VexaCameraSciCam.h"
#include "camera/fx2/VexaCameraSonySci.h"
#include "camera/fx2/VexaCameraVym.h"
#include "device/fx2/CommandDelivery.h"
#include "device/fx2/ICommandSender.h"
#include "sim/usb/SimFx2Bridge.h"
#include "sim/usb/SimFx2CoolerModel.h"
#include "sim/usb/SimFx2Gpif.h"
#include "sim/usb/SimFx2ImageStream.h"
#include "support/camera/Fx2FamilyFixture.h"

using namespace VexaCore;
using namespace VexaTest;
using VexaSim::SimFx2CameraCommand;
using VexaSim::SimFx2Transport;

namespace {

// A family camera whose command sender the test may use.
template <class Camera>
class WithSender : public Camera
{
public:
    using Camera::Camera;
    using VexaCameraLibUSBBase::Sender;
};

class Fx2CameraHooksTest : public Fx2FamilyFixture
{
protected:
    // A running total of the blocks the board has received, so callers compare it with a count
    // taken earlier.
    size_t Modes()
    {
        return rig->Board().WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Modes().size(); });
    }
    // Counts what arrived at the controller over I2C; a delivery that failed on the bus does not
    // appear here.
    int Count(int command)
    {
        int n = 0;
        for (const auto& c : rig->Controller().Commands(SimFx2Transport::I2C))
            n += c.command == command ? 1 : 0;
        return n;
    }

    // Fails every try of the sender's next delivery, sends one command through the camera's
    // sender inside the I/O lock (as every sender does) and answers what the send answered.
    template <class Camera>
    bool SendThroughAFailure(Camera& camera)
    {
        camera.CameraIO()->Lock();
        VexaSim::SimFault fault;
        fault.match.kind = VexaSim::SimCallKind::BulkTransfer;
        fault.match.endpoint = VexaSim::SimFx2Bridge::CommandEndpoint;
        // The fault lasts for exactly the tries of one delivery. The first send therefore fails
        // completely, and the one after the recovery gets through.
        fault.times = CommandDelivery::Tries;
        bus.InjectFault(fault);
        rig->Controller().QueueReply({9, 9});   // stale words the recovery drains
        const bool sent = camera.Sender()->SendCommand(0xFD);
        camera.CameraIO()->Unlock();
        return sent;
    }
};

}   // namespace

TEST_F(Fx2CameraHooksTest, AFailedSendRunsEachFamilysRecoveryAndIsSentOnceMore)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        size_t modesSent;   // the parallel mode blocks the recovery sends
        const char* line;
    };
    const std::vector<Row> rows = {
        {"Vym", VexaCameraType::CameraTypeVym, 2, "*** VexaCameraVym::AttemptReconnect ***"},
        {"SciCam", VexaCameraType::CameraTypeSciCam, 0, nullptr},
        {"SonySci", VexaCameraType::CameraTypeSonySci, 2, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Power(row.type);
        bool sent = false;
        size_t before = 0;
        // A generic lambda, because Make returns a different class in each branch. A failed ASSERT
        // leaves just the lambda, with sent still false, so the checks after it run and fail as
        // well.
        auto run = [&](auto& camera) {
            ASSERT_TRUE(camera.IsInit());
            // Taken once the camera is up, so mode blocks from the start-up are not counted as the
            // recovery's.
            before = Modes();
            rig->Controller().ClearCommands();
            log.Clear();
            sent = SendThroughAFailure(camera);
        };
        if (row.type == VexaCameraType::CameraTypeVym)
            run(Make<WithSender<VexaCameraVym>>());
        else if (row.type == VexaCameraType::CameraTypeSciCam)
            run(Make<WithSender<VexaCameraSciCam>>());
        else
            run(Make<WithSender<VexaCameraSonySci>>());

        EXPECT_TRUE(sent);
        // The failed tries never reached the controller, so a single arrival proves one repeat and
        // no more.
        EXPECT_EQ(Count(0xFD), 1);
        EXPECT_EQ(Modes(), before + row.modesSent);
        // The stale words must be gone for SciCam too, although its recovery sends no mode block;
        // left queued, they would be taken for the reply to a later command.
        EXPECT_EQ(rig->Board().WithGpif([](VexaSim::SimFx2Gpif& g) { return g.BytesQueued(); }),
                  0u);
        if (row.line != nullptr) {
            EXPECT_TRUE(log.Contains(row.line));
        }
        EndCamera();
    }
}

// The camera's bounded waits end while a thread is still inside an exchange; deleting the camera
// must still wait for it before any part goes.
TEST_F(Fx2CameraHooksTest, DeletionWaitsForAThreadHeldInsideItsExchange)
{
    struct Row
    {
        const char* name;
        int command;   // the Vym command whose delivery the thread is held in
        bool expose;
    };
    const std::vector<Row> rows = {
        {"the cooler's status request", VexaSim::SimFx2CoolerModel::StatusCommand, false},
        {"the download's read-out request", VexaSim::SimFx2ImageStream::ReadOutCommand, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Power(VexaCameraType::CameraTypeVym);
        auto& camera = Make<VexaCameraVym>();
        ASSERT_TRUE(camera.IsInit());

        std::promise<void> held;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // The exchange lets exactly one matching command be held. A second one would call
        // set_value again, which throws, so later commands of the same kind pass straight through.
        std::atomic<bool> armed{true};
        std::vector<std::string> order;
        // The held camera thread and the deleting thread both write to the list.
        std::mutex orderLock;
        auto note = [&](const std::string& what) {
            std::lock_guard<std::mutex> hold(orderLock);
            order.push_back(what);
        };
        rig->OnCommand([&](const SimFx2CameraCommand& command) {
            if (command.transport == SimFx2Transport::I2C && command.command == row.command &&
                armed.exchange(false)) {
                held.set_value();
                // The handler keeps the delivering thread here, in the middle of its exchange. It
                // notes its release before it returns, so the note precedes anything that waits
                // for the exchange to end.
                released.wait();
                note("released");
            }
        });
        if (row.expose) {
            VexaSim::SimFx2ImageSpec spec;
            spec.width = camera.GetCameraDetails()->GetWidth();
            spec.height = camera.GetCameraDetails()->GetHeight();
            rig->Controller().Image().Arm(spec);
            ASSERT_TRUE(camera.StartExposure(0.0f));
        }
        // From here on a camera thread is known to be inside the command.
        held.get_future().wait();

        // Deleting blocks until the held thread is out, so it runs on a thread of its own; on the
        // test thread it could never reach the release below.
        std::thread deleter([&] {
            DeleteCamera();
            note("deleted");
        });
        release.set_value();
        deleter.join();
        // The handler refers to locals of this pass by reference, so it is removed before they go.
        rig->OnCommand(nullptr);
        EXPECT_EQ(order, (std::vector<std::string>{"released", "deleted"}));
        // A download cut short by the deletion leaves its image behind.
        if (row.expose) {
            rig->Controller().Image().Disarm();
        }
        EndCamera();
    }
}
