/*
 * Checks the process-wide debug sink: what it points at before, during and after a recording log
 * is alive, and that a worker's slow join is reported through it. The lifetime of the RecordingLog
 * decides where lines go, since it installs itself when built and the empty sink is back once it
 * is destroyed.
 */
#include "core/diagnostics/DebugHelper.h"

#include <gtest/gtest.h>

#include <string>

#include "core/diagnostics/VexaDebugEmpty.h"
#include "core/threading/VexaWorker.h"
#include "support/common/RecordingLog.h"

using VexaCore::DebugHelper;
using VexaCore::IVexaDebug;
using VexaCore::VexaDebugEmpty;
using VexaCore::VexaWorker;
using VexaTest::RecordingLog;

namespace {

TEST(DebugHelper, SetInstallsASinkAndNullRestoresTheEmptyOne)
{
    EXPECT_EQ(DebugHelper::App(), &VexaDebugEmpty::App);
    EXPECT_EQ(DebugHelper::app.load(), &VexaDebugEmpty::App);
    {
        RecordingLog log;   // installs itself with Set(&log)
        EXPECT_EQ(DebugHelper::App(), static_cast<const IVexaDebug*>(&log));
        DebugHelper::App()->WriteLine("x%d", 1);
        EXPECT_EQ(log.Lines(), std::vector<std::string>{"x1"});
    }   // Set(nullptr)
    EXPECT_EQ(DebugHelper::App(), &VexaDebugEmpty::App);
    DebugHelper::App()->WriteLine("%s", "goes nowhere");
    DebugHelper::App()->Write(nullptr);
}

TEST(DebugHelper, AWorkerJoinThatWaitsReportsToTheLog)
{
    RecordingLog log;
    // Declared after the log, so it is destroyed first, while the sink it reports to is still
    // installed.
    VexaWorker worker("slow-worker", 1);
    // The thread ends only after the owner's wait has been reported, about a second into Join.
    ASSERT_TRUE(worker.Start([&log] { log.WaitFor("slow-worker", 30000); }));
    worker.Join();
    EXPECT_TRUE(log.Contains("slow-worker: waiting for the worker thread to end (1 s)"));
}

} // namespace
