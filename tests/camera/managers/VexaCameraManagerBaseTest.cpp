/*
 * Drives a camera manager through connects, quick connects, unplugs, lookups and shutdown, with
 * scripted cameras and devices in place of hardware. The fixture owns the handle generator, the
 * journal and the log that a test reads back after calling the manager, and it checks that no
 * thread outlives the manager. Quick connects finish on the manager's worker thread, so tests that
 * look at the state in between hold the creations, wait until one is held, look, and then release
 * it. Expected handles are plain numbers, counted from 101 by the fixture's generator.
 */
#include "camera/managers/VexaCameraManagerBase.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "camera/base/CameraStateHold.h"
#include "camera/managers/CorvanHandleGenerator.h"
#include "platform/PlatformSleep.h"
#include "support/camera/ScriptedCameraManager.h"
#include "support/common/CallJournal.h"
#include "support/common/Eventually.h"
#include "support/common/LockHolder.h"
#include "support/common/ProcessThreads.h"
#include "support/common/RecordingLog.h"

namespace {

using namespace VexaCore;
using VexaTest::CallJournal;
using VexaTest::HandleNumber;
using VexaTest::HandleOf;
using VexaTest::JournalEntry;
using VexaTest::ScriptedCamera;
using VexaTest::ScriptedCameraManager;
using VexaTest::ScriptedDevice;
using Outcome = ScriptedCameraManager::Outcome;

// Bounds only a failure: a passing test never waits them out.
constexpr int FailMs = 10000;
// The same ten seconds as FailMs, as a duration for the waits on futures.
constexpr auto FailWait = std::chrono::seconds(10);

// Every test starts and ends with the same threads: the worker's thread ends with its manager.
class VexaCameraManagerBaseTest : public ::testing::Test
{
protected:
    // The manager already exists here, since member initialisers run before SetUp, so a thread
    // started by its construction would be part of the baseline.
    void SetUp() override { baseline_ = VexaTest::CountThreads(); }
    void TearDown() override
    {
        // The manager has to go before the count: its worker would still be running and counted
        // otherwise.
        manager_.reset();
        EXPECT_TRUE(VexaTest::ThreadsSettleAtMost(baseline_));
    }

    // Usable only while manager_ is set. A test that resets it must read the journal or the log
    // from then on.
    ScriptedCameraManager& Manager() { return *manager_; }
    // A new manager over a new generator (first handle 101) and an empty journal and log.
    void Fresh(int shutdownRounds = VexaCameraManagerBase::DefaultShutdownRounds)
    {
        // The old manager goes first. It was given raw pointers to the generator and the journal,
        // and whatever its end records must be cleared with the rest instead of landing in the
        // next row's journal.
        manager_.reset();
        journal_.Clear();
        log_.Clear();
        generator_ = std::make_unique<CorvanHandleGenerator>();
        manager_ =
            std::make_unique<ScriptedCameraManager>(generator_.get(), &journal_, shutdownRounds);
    }
    // Takes a handle from the generator, so asking changes the count. Tests use it to see how many
    // handles were spent: 102 means that only 101 was given out before.
    int64_t NextHandle() { return HandleNumber(generator_->GetNext()); }

    // The entries of one camera with op, in order.
    std::vector<JournalEntry> Of(int64_t handle, const std::string& op) const
    {
        std::vector<JournalEntry> found;
        for (const JournalEntry& entry : journal_.Entries(op)) {
            // Entries about a camera carry its handle as ints[0]. Others, such as the tests' own
            // "Got" and "Release", carry no numbers, and the check for empty keeps ints[0] from
            // being read there.
            if (!entry.ints.empty() && entry.ints[0] == handle)
                found.push_back(entry);
        }
        return found;
    }
    // Looks through every state journalled for the camera, with the state in ints[1], so one that
    // was only passed through counts too. It also works once the camera is deleted and can't be
    // asked for its state.
    bool WasSetTo(int64_t handle, int state) const
    {
        for (const JournalEntry& entry : Of(handle, "SetConnectionState")) {
            if (entry.ints[1] == state)
                return true;
        }
        return false;
    }
    // The sequence of the first such entry, or 0 if there is none. No sequence is below 0, so a
    // check that the result is greater than another sequence fails when the event never happened.
    uint64_t SequenceOf(int64_t handle, const std::string& op) const
    {
        std::vector<JournalEntry> found = Of(handle, op);
        return found.empty() ? 0 : found.front().sequence;
    }
    // Waits until the worker has connected the camera of handle.
    static bool WaitConnected(ScriptedCameraManager& manager, void* handle)
    {
        // Polls, because the connect ends on the worker's thread. CameraConnected stays false
        // while only the placeholder is listed, so true means that the real camera is there.
        return VexaTest::Eventually([&] { return manager.CameraConnected(handle); }, FailMs);
    }
    bool WaitConnected(void* handle) { return WaitConnected(Manager(), handle); }

    VexaTest::RecordingLog log_;
    CallJournal journal_;
    std::unique_ptr<CorvanHandleGenerator> generator_ = std::make_unique<CorvanHandleGenerator>();
    // The ids differ because a CreateCamera entry carries the device's id as ints[1], which tells
    // whose creation it was.
    ScriptedDevice deviceA_{1};
    ScriptedDevice deviceB_{2};
    ScriptedDevice deviceC_{3};
    // Declared after the generator, the journal and the devices, whose addresses it is given.
    // Members are destroyed in reverse order, so the manager never outlives them.
    std::unique_ptr<ScriptedCameraManager> manager_ =
        std::make_unique<ScriptedCameraManager>(generator_.get(), &journal_);

private:
    int baseline_ = 0;
};

// --- Connect and disconnect ---

TEST_F(VexaCameraManagerBaseTest, AConnectTriesFiveTimesEachWithANewHandle)
{
    struct Row
    {
        const char* name;
        std::vector<Outcome> script;
        int64_t handle;   // 0: none
        int64_t nextHandle;
        std::vector<int64_t> deleted;   // the uninitialised cameras, deleted
    };
    // Each try spends a handle, whatever comes of it. In the second row 101 gives null, 102 an
    // uninitialised camera that is deleted, and 103 the camera, so 104 is next. In the third row
    // 101 to 105 are all spent, 102 and 104 are deleted, and 106 is next.
    const std::vector<Row> rows = {
        {"the first try", {Outcome::Initialised}, 101, 102, {}},
        {"null and uninitialised, then a camera",
         {Outcome::Null, Outcome::Uninitialised, Outcome::Initialised},
         103,
         104,
         {102}},
        {"five failures",
         {Outcome::Null, Outcome::Uninitialised, Outcome::Null, Outcome::Uninitialised,
          Outcome::Null},
         0,
         106,
         {102, 104}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Fresh();
        for (Outcome outcome : row.script)
            Manager().Script({outcome});

        IVexaCameraEditor* camera = Manager().AddCamera(&deviceA_);

        // One creation for each scripted outcome: the manager stops at the first initialised
        // camera and gives up after the fifth failure.
        EXPECT_EQ(Manager().Creations(), static_cast<int>(row.script.size()));
        std::vector<int64_t> deleted;
        for (const JournalEntry& entry : journal_.Entries("Deleted"))
            deleted.push_back(entry.ints[0]);
        // Compared as a list, so the order counts and an extra deletion fails the row. A null try
        // leaves nothing to delete and so no entry.
        EXPECT_EQ(deleted, row.deleted);
        if (row.handle == 0) {
            EXPECT_EQ(camera, nullptr);
            EXPECT_EQ(Manager().NmrCamera(), 0);
        } else {
            ASSERT_NE(camera, nullptr);
            EXPECT_EQ(HandleNumber(camera->GetHandle()), row.handle);
            EXPECT_EQ(camera->ConnectionState()->Get(), CORVAN_CONNECTED);
            EXPECT_EQ(Manager().NmrCamera(), 1);
            EXPECT_TRUE(Manager().CameraConnected(camera->GetHandle()));
        }
        EXPECT_EQ(NextHandle(), row.nextHandle);
    }
}

TEST_F(VexaCameraManagerBaseTest, ADisconnectSuspendsAndTheNextConnectResumesTheSameCamera)
{
    struct Row
    {
        const char* name;
        bool quick;
    };
    for (const Row& row : {Row{"connect", false}, Row{"quick connect", true}}) {
        SCOPED_TRACE(row.name);
        Fresh();
        IVexaCameraEditor* camera = Manager().AddCamera(&deviceA_);
        ASSERT_NE(camera, nullptr);

        EXPECT_TRUE(Manager().RemoveCamera(HandleOf(101)));
        EXPECT_EQ(Of(101, "Suspend").size(), 1u);
        // The pointer from AddCamera is still good here: a disconnect moves the camera to the
        // suspended list and deletes nothing.
        EXPECT_EQ(camera->ConnectionState()->Get(), CORVAN_DISCONNECTED);
        EXPECT_EQ(Manager().NmrCamera(), 0);
        EXPECT_EQ(Manager().NmrSuspendedCamera(), 1);
        // Suspended cameras are not found, and disconnect only connected ones.
        EXPECT_EQ(Manager().LockCamera(HandleOf(101)), nullptr);
        EXPECT_FALSE(Manager().CameraConnected(HandleOf(101)));
        EXPECT_FALSE(Manager().RemoveCamera(HandleOf(101)));
        EXPECT_FALSE(Manager().RemoveCamera(HandleOf(999)));

        if (row.quick) {
            // No wait follows, unlike after a quick connect that has to create a camera: a resume
            // is complete when the call returns, and the state below is already connected.
            EXPECT_EQ(HandleNumber(Manager().QuickConnectCamera(&deviceA_)), 101);
        } else {
            EXPECT_EQ(Manager().AddCamera(&deviceA_), camera);
        }
        EXPECT_EQ(HandleNumber(camera->GetHandle()), 101);
        EXPECT_EQ(camera->ConnectionState()->Get(), CORVAN_CONNECTED);
        EXPECT_EQ(Manager().NmrCamera(), 1);
        EXPECT_EQ(Manager().NmrSuspendedCamera(), 0);
        // Still the one creation of the first connect; the resume made no camera.
        EXPECT_EQ(Manager().Creations(), 1);
        // Resumed under its camera lock.
        const std::vector<JournalEntry> resumes = Of(101, "Resume");
        ASSERT_EQ(resumes.size(), 1u);
        EXPECT_EQ(resumes[0].ints[1], 1);
        // No handle was taken for the resume.
        EXPECT_EQ(NextHandle(), 102);
    }
}

TEST_F(VexaCameraManagerBaseTest, LockCameraGivesConnectedCamerasBeforePlaceholdersAndLocksThem)
{
    IVexaCameraEditor* camera = Manager().AddCamera(&deviceA_);
    ASSERT_NE(camera, nullptr);
    // From here on creations wait, so both quick connects below stay placeholders during the
    // lookups. The test never releases them; the manager's destructor does that in TearDown.
    Manager().HoldCreations();
    // A placeholder with the connected camera's handle, and one of its own.
    EXPECT_EQ(Manager().QuickConnectCamera(&deviceB_, camera->GetHandle()), camera->GetHandle());
    void* own = Manager().QuickConnectCamera(&deviceC_);
    // Requests are worked off in order, so the creation held is the one for deviceB_, while the
    // request for deviceC_ is still queued.
    ASSERT_TRUE(Manager().WaitUntilHeld());

    IVexaCamera* found = Manager().LockCamera(camera->GetHandle());
    EXPECT_EQ(found, camera);
    // LockCamera returns with the camera locked for the calling thread, and it stays locked until
    // that thread hands it to ReleaseCamera.
    EXPECT_TRUE(static_cast<ScriptedCamera*>(camera)->HeldByCaller());
    EXPECT_TRUE(Manager().ReleaseCamera(found));
    EXPECT_FALSE(static_cast<ScriptedCamera*>(camera)->IsHeld());

    IVexaCamera* placeholder = Manager().LockCamera(own);
    ASSERT_NE(placeholder, nullptr);
    // The cameras the worker creates here are ScriptedCamera objects and a placeholder is not, so
    // the failed cast tells the two apart.
    EXPECT_EQ(dynamic_cast<ScriptedCamera*>(placeholder), nullptr);
    EXPECT_TRUE(Manager().ReleaseCamera(placeholder));

    EXPECT_EQ(Manager().LockCamera(HandleOf(999)), nullptr);
    // Null is answered with false, so the result of a LockCamera that found nothing can be passed
    // on without a check.
    EXPECT_FALSE(Manager().ReleaseCamera(nullptr));
}

TEST_F(VexaCameraManagerBaseTest, LockCameraAndAnUnplugWaitForTheThreadThatHoldsTheCamera)
{
    struct Row
    {
        const char* name;
        bool unplug;
    };
    for (const Row& row : {Row{"LockCamera", false}, Row{"RemoveDevice", true}}) {
        SCOPED_TRACE(row.name);
        Fresh();
        IVexaCameraEditor* camera = Manager().AddCamera(&deviceA_);
        ASSERT_NE(camera, nullptr);
        const int64_t handle = HandleNumber(camera->GetHandle());
        // Takes the camera lock on a thread of its own, so that the call under test meets a lock
        // held by someone else.
        VexaTest::LockHolder holder([&] { Manager().LockCamera(camera->GetHandle()); },
                                    [&] { Manager().ReleaseCamera(camera); });
        holder.WaitUntilHeld();
        // Counted once the holder has the lock, so the next "Lock" entry can only come from the
        // other thread. A "Lock" entry is written before the lock is obtained, which is why it
        // shows up while that thread is still blocked.
        const size_t locks = Of(handle, "Lock").size();

        auto other = std::async(std::launch::async, [&] {
            Platform::ScopedSleepRecorder sleeps;
            if (row.unplug)
                return Manager().RemoveDevice(&deviceA_);
            IVexaCamera* found = Manager().LockCamera(camera->GetHandle());
            journal_.Record("other", "Got");
            return Manager().ReleaseCamera(found);
        });
        // The other thread has reached the camera lock.
        ASSERT_TRUE(journal_.WaitForCount("Lock", locks + 1, FailMs));
        // Asks without waiting: a timeout means that the call has not come back while the holder
        // keeps the lock.
        EXPECT_EQ(other.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

        // Recorded before the holder lets go. An entry with a higher sequence was therefore made
        // after this point, which shows that the other thread really waited.
        const uint64_t release = journal_.Record("test", "Release");
        holder.Release();
        EXPECT_TRUE(other.get());
        if (row.unplug) {
            // A camera that was never deleted would give 0 here and fail as well.
            EXPECT_GT(SequenceOf(handle, "Deleted"), release);
            EXPECT_EQ(Manager().NmrCamera(), 0);
        } else {
            EXPECT_GT(journal_.Entries("Got").front().sequence, release);
        }
    }
}

// --- Quick connect ---

TEST_F(VexaCameraManagerBaseTest, AQuickConnectAnswersAtOnceWithAPlaceholderThatTheCameraReplaces)
{
    Manager().HoldCreations();
    void* handle = Manager().QuickConnectCamera(&deviceA_);
    EXPECT_EQ(HandleNumber(handle), 101);
    ASSERT_TRUE(Manager().WaitUntilHeld());
    // The numbers are the placeholders listed and the requests queued. A single quick connect logs
    // 1 1; a second one behind a creation already taken by the worker logs 2 1.
    EXPECT_TRUE(log_.Contains("** Added Connecting Camera: 1 1"));
    EXPECT_TRUE(log_.WaitFor("ET_ThreadMain - 1", FailMs));

    // The placeholder: a plain camera base, connecting, with nothing behind it.
    IVexaCamera* placeholder = Manager().LockCamera(handle);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(dynamic_cast<ScriptedCamera*>(placeholder), nullptr);
    EXPECT_EQ(placeholder->GetHandle(), handle);
    EXPECT_EQ(placeholder->GetDeviceType(), USBDeviceTypeUnknown);
    EXPECT_EQ(placeholder->ConnectionState()->Get(), CORVAN_CONNECTING);
    EXPECT_EQ(placeholder->GetExposureInfo(), nullptr);
    EXPECT_FALSE(placeholder->StartExposure(1.0f));
    EXPECT_TRUE(Manager().ReleaseCamera(placeholder));
    EXPECT_EQ(Manager().NmrCamera(), 0);
    EXPECT_FALSE(Manager().CameraConnected(handle));

    // A host waiting on the placeholder's state is let go before the placeholder goes.
    std::promise<void> holding;
    auto waiter = std::async(std::launch::async, [&] {
        IVexaCamera* camera = Manager().LockCamera(handle);
        // The hold is taken while the camera is locked and keeps the state usable after the
        // release. The lock must not be kept during the wait, since the worker waits for it before
        // it can remove the placeholder.
        CameraStateHold hold(camera);
        Manager().ReleaseCamera(camera);
        holding.set_value();
        return hold.State()->WaitForChange(CORVAN_CONNECTING, -1);
    });
    // The waiter must have its hold before the creation goes on. Otherwise the handle might
    // already name the finished camera when the waiter locks it.
    holding.get_future().wait();

    Manager().ReleaseCreations();
    ASSERT_EQ(waiter.wait_for(FailWait), std::future_status::ready);
    EXPECT_EQ(waiter.get(), CORVAN_CONNECTING);   // woken by the placeholder's end, not a state
    // Logged when the worker ends a request. The number still includes the placeholder being
    // dropped, so 1 means that none is left afterwards.
    EXPECT_TRUE(log_.WaitFor("ET_ThreadMain - nConnecting: 1", FailMs));

    IVexaCamera* camera = Manager().LockCamera(handle);
    ASSERT_NE(dynamic_cast<ScriptedCamera*>(camera), nullptr);
    EXPECT_EQ(camera->ConnectionState()->Get(), CORVAN_CONNECTED);
    Manager().ReleaseCamera(camera);
    EXPECT_EQ(Manager().NmrCamera(), 1);
    EXPECT_TRUE(Manager().CameraConnected(handle));
    // The placeholder is gone from the connecting list.
    EXPECT_EQ(Manager().FindCamera(&deviceC_), nullptr);
    // The lookup of deviceC_, which was never connected, is there to make the manager log the size
    // of its connecting list.
    EXPECT_TRUE(log_.Contains("** BaseFindCamera NConnectingCameras: 0"));
    // The worker used the placeholder's handle and took none of its own.
    EXPECT_EQ(Of(101, "CreateCamera").size(), 1u);
    EXPECT_EQ(NextHandle(), 102);
}

TEST_F(VexaCameraManagerBaseTest,
       WhileTheCameraAndItsPlaceholderAreBothListedLockCameraGivesTheCamera)
{
    Manager().HoldCreations();
    void* handle = Manager().QuickConnectCamera(&deviceA_);
    ASSERT_TRUE(Manager().WaitUntilHeld());
    IVexaCamera* placeholder = nullptr;
    // Holding the placeholder on another thread stretches the short moment in which both are
    // listed, long enough to look at it.
    VexaTest::LockHolder holder([&] { placeholder = Manager().LockCamera(handle); },
                                [&] { Manager().ReleaseCamera(placeholder); });
    holder.WaitUntilHeld();

    // The worker lists the camera before it takes the placeholder away, so the handle names
    // something the whole time. In the other order a host could find nothing in between.
    Manager().ReleaseCreations();
    // The camera is connected; the worker now waits for the holder of the placeholder.
    ASSERT_TRUE(WaitConnected(handle));
    EXPECT_EQ(Manager().FindCamera(&deviceC_), nullptr);
    EXPECT_TRUE(log_.Contains("** BaseFindCamera NConnectingCameras: 1"));

    // Answers although another thread holds the placeholder: only the camera was locked.
    IVexaCamera* camera = Manager().LockCamera(handle);
    ASSERT_NE(dynamic_cast<ScriptedCamera*>(camera), nullptr);
    EXPECT_TRUE(static_cast<ScriptedCamera*>(camera)->HeldByCaller());
    EXPECT_TRUE(Manager().ReleaseCamera(camera));

    holder.Release();
    EXPECT_TRUE(log_.WaitFor("ET_ThreadMain - nConnecting: 1", FailMs));
    EXPECT_EQ(Manager().FindCamera(&deviceC_), nullptr);
    EXPECT_TRUE(log_.Contains("** BaseFindCamera NConnectingCameras: 0"));
}

TEST_F(VexaCameraManagerBaseTest, AfterFiveFailedCreationsTheQuickConnectHandleNamesNothing)
{
    // Five outcomes use up the five tries; one more try would show in the count of CreateCamera
    // entries below.
    Manager().Script({Outcome::Null, Outcome::Uninitialised, Outcome::Null, Outcome::Null,
                      Outcome::Uninitialised});
    void* handle = Manager().QuickConnectCamera(&deviceA_);

    ASSERT_TRUE(log_.WaitFor("ET_ThreadMain - nConnecting: 1", FailMs));
    EXPECT_EQ(Manager().LockCamera(handle), nullptr);
    EXPECT_EQ(Manager().NmrCamera(), 0);
    // Every try used the quick connect's handle.
    EXPECT_EQ(Of(HandleNumber(handle), "CreateCamera").size(), 5u);
    // Two deletions, for the two uninitialised cameras; the three null tries made nothing to
    // delete.
    EXPECT_EQ(Of(HandleNumber(handle), "Deleted").size(), 2u);
    // Five failures cost a quick connect one handle, 101, where a plain connect spends five, 101
    // to 105.
    EXPECT_EQ(NextHandle(), 102);
}

TEST_F(VexaCameraManagerBaseTest, RequestsQueueBehindACreationAndAreWorkedOffInOrder)
{
    Manager().HoldCreations();
    void* first = Manager().QuickConnectCamera(&deviceA_);
    ASSERT_TRUE(Manager().WaitUntilHeld());
    void* second = Manager().QuickConnectCamera(&deviceB_);
    // Two placeholders listed, one request still queued.
    EXPECT_TRUE(log_.Contains("** Added Connecting Camera: 2 1"));

    Manager().ReleaseCreations();
    ASSERT_TRUE(WaitConnected(first));
    ASSERT_TRUE(WaitConnected(second));
    EXPECT_TRUE(log_.WaitFor("ET_ThreadMain - nConnecting: 1", FailMs));
    // The first request ended with both placeholders still listed and logged 2; the second ended
    // with only its own and logged 1.
    EXPECT_TRUE(log_.Contains("ET_ThreadMain - nConnecting: 2"));
    const std::vector<JournalEntry> creations = journal_.Entries("CreateCamera");
    ASSERT_EQ(creations.size(), 2u);
    EXPECT_EQ(creations[0].ints[1], deviceA_.id);
    EXPECT_EQ(creations[1].ints[1], deviceB_.id);
}

TEST_F(VexaCameraManagerBaseTest, TwoManagersWorkersWakeIndependently)
{
    // Shares the generator, so the two managers never give out the same handle. Being a local, it
    // is gone with its worker before TearDown counts the threads.
    ScriptedCameraManager other(generator_.get(), &journal_);
    // The first manager's worker is started and idle, then busy with a held creation.
    void* idle = Manager().QuickConnectCamera(&deviceA_);
    ASSERT_TRUE(WaitConnected(idle));

    void* otherHandle = other.QuickConnectCamera(&deviceB_);
    // The first manager's worker is idle at this point. If the request woke that one instead of
    // the other manager's own worker, this wait would run out.
    ASSERT_TRUE(WaitConnected(other, otherHandle));

    Manager().HoldCreations();
    void* held = Manager().QuickConnectCamera(&deviceC_);
    ASSERT_TRUE(Manager().WaitUntilHeld());
    ScriptedDevice deviceD{4};
    void* next = other.QuickConnectCamera(&deviceD);
    // Connects although the first manager's worker is stuck in its creation: neither a wake-up nor
    // a lock held during a creation may be shared between managers.
    ASSERT_TRUE(WaitConnected(other, next));
    EXPECT_FALSE(Manager().CameraConnected(held));

    Manager().ReleaseCreations();
    EXPECT_TRUE(WaitConnected(held));
}

// --- Unplug ---

TEST_F(VexaCameraManagerBaseTest, AnUnplugMarksTheCameraRemovedPausesShutsItDownAndDeletesItLast)
{
    IVexaCameraEditor* camera = Manager().AddCamera(&deviceA_);
    ASSERT_NE(camera, nullptr);
    std::promise<void> holding;
    std::promise<void> sawPromise;
    std::shared_future<void> saw = sawPromise.get_future().share();
    // Plays a host that waits on the camera's state without holding the camera lock, and that is
    // slow to let the camera go.
    auto waiter = std::async(std::launch::async, [&] {
        IVexaCamera* found = Manager().LockCamera(HandleOf(101));
        CameraStateHold hold(found);
        Manager().ReleaseCamera(found);
        holding.set_value();
        // A wait may return on a wake-up left over from the connect: look again, as hosts do.
        CORVANCONNECTIONSTATE state = CORVAN_CONNECTED;
        while (state == CORVAN_CONNECTED)
            state = hold.State()->WaitForChange(CORVAN_CONNECTED, -1);
        journal_.Record("waiter", "Saw", {state});
        sawPromise.set_value();
        // Keeps the camera until it has been shut down.
        journal_.WaitForCount("Shutdown", 1, FailMs);
        // Written while the hold still exists, as it ends with the lambda. A deletion that waits
        // for the hold can therefore only be journalled after this entry.
        journal_.Record("waiter", "Released");
    });
    holding.get_future().wait();

    bool sawBeforeSleep = false;
    {
        // Runs at the moment the manager pauses and waits there for the host. If the removed state
        // were set only after the pause, the host could not have seen it, the wait would run out
        // and the flag would stay false.
        Platform::ScopedSleepRecorder sleeps([&](int ms) {
            sawBeforeSleep = saw.wait_for(FailWait) == std::future_status::ready;
            journal_.Record("test", "Sleep", {ms});
        });
        EXPECT_TRUE(Manager().RemoveDevice(&deviceA_));
        EXPECT_EQ(sleeps.Sleeps(), std::vector<int>{VexaCameraManagerBase::UnplugPauseMS});
    }
    waiter.get();

    EXPECT_TRUE(sawBeforeSleep);
    EXPECT_EQ(journal_.Entries("Saw").front().ints[0], CORVAN_REMOVED);
    std::vector<std::string> order;
    for (const JournalEntry& entry : journal_.Entries()) {
        // Lock entries are left out because their number and place depend on how the two threads
        // interleave.
        if (entry.op != "Lock" && entry.op != "Locked" && entry.op != "UnLock")
            order.push_back(entry.op);
    }
    // The state changes before the pause, so hosts learn of the removal while the camera still
    // runs. The shutdown does not wait for the host's hold, but the deletion does: "Released"
    // stands between the two.
    const std::vector<std::string> expected = {"CreateCamera",
                                               "SetConnectionState",   // the connect
                                               "SetConnectionState", "Saw",      "Sleep",
                                               "Shutdown",           "Released", "Deleted"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(Manager().NmrCamera(), 0);
    EXPECT_EQ(Manager().LockCamera(HandleOf(101)), nullptr);
}

TEST_F(VexaCameraManagerBaseTest, AnUnpluggedSuspendedCameraIsDeletedWithoutAShutdown)
{
    ASSERT_NE(Manager().AddCamera(&deviceA_), nullptr);
    ASSERT_TRUE(Manager().RemoveCamera(HandleOf(101)));
    Platform::ScopedSleepRecorder sleeps;

    EXPECT_TRUE(Manager().RemoveDevice(&deviceA_));

    // Read from the journal, since the camera itself is deleted by now.
    EXPECT_TRUE(WasSetTo(101, CORVAN_REMOVED));
    EXPECT_EQ(Of(101, "Shutdown").size(), 0u);
    EXPECT_EQ(Of(101, "Deleted").size(), 1u);
    // The pause belongs to connected cameras only; a suspended one goes without it.
    EXPECT_TRUE(sleeps.Sleeps().empty());
    EXPECT_EQ(Manager().NmrSuspendedCamera(), 0);
    // Nothing of the device is left.
    EXPECT_FALSE(Manager().RemoveDevice(&deviceA_));
}

TEST_F(VexaCameraManagerBaseTest, AnUnplugDropsAQueuedQuickConnectBeforeItIsBuilt)
{
    // On the heap so that it can be deleted as soon as the unplug returns, as the real device may
    // be. A worker that came back to the request later would be using a dead object.
    auto device = std::make_unique<ScriptedDevice>(ScriptedDevice{7});
    Manager().HoldCreations();
    void* building = Manager().QuickConnectCamera(&deviceA_);
    ASSERT_TRUE(Manager().WaitUntilHeld());
    void* queued = Manager().QuickConnectCamera(device.get());

    // Called on the test's own thread while the creation for deviceA_ is still held. That it
    // returns at all shows that an unplug waits only for a creation of its own device.
    EXPECT_TRUE(Manager().RemoveDevice(device.get()));
    device.reset();
    EXPECT_EQ(Manager().LockCamera(queued), nullptr);

    Manager().ReleaseCreations();
    ASSERT_TRUE(WaitConnected(building));
    EXPECT_TRUE(log_.WaitFor("ET_ThreadMain - nConnecting: 1", FailMs));
    // Only the creation for deviceA_. The dropped request is gone from the queue as well as from
    // the list of placeholders.
    EXPECT_EQ(Manager().Creations(), 1);
    EXPECT_EQ(Of(HandleNumber(queued), "CreateCamera").size(), 0u);
}

TEST_F(VexaCameraManagerBaseTest,
       AnUnplugDuringACreationReturnsOnlyOnceTheWorkerIsDoneWithTheDevice)
{
    struct Row
    {
        const char* name;
        Outcome outcome;
    };
    for (const Row& row : {Row{"the creation makes a camera", Outcome::Initialised},
                           Row{"the creation fails", Outcome::Null}}) {
        SCOPED_TRACE(row.name);
        Fresh();
        // A failed try would be followed by four more.
        Manager().Script({row.outcome, row.outcome, row.outcome, row.outcome, row.outcome});
        auto device = std::make_unique<ScriptedDevice>(ScriptedDevice{7});
        Manager().HoldCreations();
        void* handle = Manager().QuickConnectCamera(device.get());
        ASSERT_TRUE(Manager().WaitUntilHeld());

        // On another thread, because the call blocks until the creation is released, and that is
        // done from here.
        auto unplug = std::async(std::launch::async, [&] {
            Platform::ScopedSleepRecorder sleeps;
            return Manager().RemoveDevice(device.get());
        });
        // The line shows that the unplug has found the creation under way. Were the creation
        // released earlier, the camera might be listed first and then be removed as a connected
        // one, which is a different path.
        ASSERT_TRUE(
            log_.WaitFor("BaseRemoveDevice - waiting for the quick connect of the device", FailMs));
        EXPECT_EQ(unplug.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
        Manager().ReleaseCreations();
        EXPECT_TRUE(unplug.get());
        // Nothing of the manager touches the device any more.
        device.reset();

        // One creation in both rows: the unplug also ends the series of tries, so a failed one is
        // not followed by another.
        EXPECT_EQ(Manager().Creations(), 1);
        const int64_t number = HandleNumber(handle);
        if (row.outcome == Outcome::Initialised) {
            EXPECT_EQ(Of(number, "Shutdown").size(), 1u);
            EXPECT_EQ(Of(number, "Deleted").size(), 1u);
            // The camera was finished after the unplug began, so it is shut down and deleted
            // without ever passing through the connected state.
            EXPECT_FALSE(WasSetTo(number, CORVAN_CONNECTED));
        }
        EXPECT_EQ(Manager().NmrCamera(), 0);
        EXPECT_EQ(Manager().LockCamera(handle), nullptr);
    }
}

// --- Lookup ---

TEST_F(VexaCameraManagerBaseTest, FindCameraGivesTheConnectedCameraThenThePlaceholderUnlocked)
{
    IVexaCameraEditor* camera = Manager().AddCamera(&deviceA_);
    Manager().HoldCreations();
    void* handle = Manager().QuickConnectCamera(&deviceB_);
    ASSERT_TRUE(Manager().WaitUntilHeld());

    // Cleared so that the whole log can be compared below. The worker is held in its creation and
    // adds no lines in between.
    log_.Clear();
    EXPECT_EQ(Manager().FindCamera(&deviceA_), camera);
    EXPECT_FALSE(static_cast<ScriptedCamera*>(camera)->IsHeld());
    // No line about connecting cameras: a hit among the connected ones ends the search before the
    // placeholders are looked at.
    EXPECT_EQ(log_.Lines(),
              (std::vector<std::string>{"** BaseFindCamera", "** BaseFindCamera NCameras: 1"}));

    log_.Clear();
    IVexaCameraEditor* placeholder = Manager().FindCamera(&deviceB_);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->GetHandle(), handle);
    EXPECT_EQ(log_.Lines(),
              (std::vector<std::string>{"** BaseFindCamera", "** BaseFindCamera NCameras: 1",
                                        "** BaseFindCamera NConnectingCameras: 1"}));
    EXPECT_EQ(Manager().FindCamera(&deviceC_), nullptr);
}

// --- Shutdown ---

TEST_F(VexaCameraManagerBaseTest, ShutdownDeletesTheCamerasInListOrderAndStopsTheWorker)
{
    // Counted before the quick connect that starts the worker, so a return to this number shows
    // that its thread has ended.
    const int before = VexaTest::CountThreads();
    ASSERT_NE(Manager().AddCamera(&deviceA_), nullptr);   // 101
    ASSERT_NE(Manager().AddCamera(&deviceB_), nullptr);   // 102
    ASSERT_NE(Manager().AddCamera(&deviceC_), nullptr);   // 103
    ASSERT_TRUE(Manager().RemoveCamera(HandleOf(102)));
    ScriptedDevice deviceD{4};
    void* quick = Manager().QuickConnectCamera(&deviceD);   // 104, on the worker
    ASSERT_TRUE(WaitConnected(quick));

    Manager().Shutdown();

    std::vector<std::string> order;
    for (const JournalEntry& entry : journal_.Entries()) {
        if (entry.op == "Shutdown" || entry.op == "Deleted")
            order.push_back(entry.op + " " + std::to_string(entry.ints[0]));
    }
    // Connected cameras go first, in the order they were listed, each shut down and deleted before
    // the next. 102 was suspended by the disconnect, so it comes last and gets no shutdown.
    const std::vector<std::string> expected = {"Shutdown 101", "Deleted 101",  "Shutdown 103",
                                               "Deleted 103",  "Shutdown 104", "Deleted 104",
                                               "Deleted 102"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(Manager().NmrCamera(), 0);
    EXPECT_EQ(Manager().NmrSuspendedCamera(), 0);
    // The worker's thread has ended.
    EXPECT_TRUE(VexaTest::ThreadsSettleAtMost(before));
}

TEST_F(VexaCameraManagerBaseTest, ACreationFinishedAfterAShutdownThatGaveUpIsDeletedUnlisted)
{
    struct Row
    {
        const char* name;
        Outcome outcome;
    };
    for (const Row& row :
         {Row{"a camera", Outcome::Initialised}, Row{"a failed try", Outcome::Null}}) {
        SCOPED_TRACE(row.name);
        // Two rounds in place of the default, so the shutdown gives up soon while the creation is
        // still held.
        Fresh(2);
        Manager().Script({row.outcome, row.outcome});
        Manager().HoldCreations();
        void* late = Manager().QuickConnectCamera(&deviceA_);
        ASSERT_TRUE(Manager().WaitUntilHeld());
        void* queued = Manager().QuickConnectCamera(&deviceB_);
        {
            Platform::ScopedSleepRecorder sleeps;
            Manager().Shutdown();
            // Gave up after its two rounds of 100 ms.
            EXPECT_EQ(sleeps.Sleeps(), (std::vector<int>{100, 100}));
        }

        if (row.outcome == Outcome::Initialised) {
            Manager().ReleaseCreations();
            // The deletion happens on the worker after Shutdown has long returned, so it has to be
            // waited for.
            ASSERT_TRUE(journal_.WaitForCount("Deleted", 1, FailMs));
            EXPECT_EQ(Of(HandleNumber(late), "Shutdown").size(), 1u);
            // A camera finished after the shutdown is neither connected nor listed, as nothing
            // would be left to shut it down later.
            EXPECT_FALSE(WasSetTo(HandleNumber(late), CORVAN_CONNECTED));
            EXPECT_EQ(Manager().NmrCamera(), 0);
        }
        // Deleting the manager (whose destructor lets a held creation go first) waits for the
        // worker; the placeholders and the queued request go with it.
        manager_.reset();
        // The journal outlives the manager and can still be read. One entry means that neither the
        // second scripted outcome nor the queued request led to a creation after the shutdown.
        EXPECT_EQ(journal_.Count("CreateCamera"), 1u);
        EXPECT_EQ(Of(HandleNumber(queued), "CreateCamera").size(), 0u);
    }
}

TEST_F(VexaCameraManagerBaseTest, AQuickConnectAfterShutdownStartsTheWorkerAgain)
{
    void* first = Manager().QuickConnectCamera(&deviceA_);
    ASSERT_TRUE(WaitConnected(first));
    Manager().Shutdown();
    ASSERT_EQ(Manager().NmrCamera(), 0);

    void* again = Manager().QuickConnectCamera(&deviceA_);
    ASSERT_TRUE(WaitConnected(again));
    // The shutdown deleted the first camera instead of suspending it, so the same device gets a
    // new camera under a new handle, 102 after 101.
    EXPECT_NE(again, first);
    EXPECT_EQ(Manager().NmrCamera(), 1);
}

}   // namespace
