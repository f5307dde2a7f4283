#pragma once

#include <cstdint>
#include <memory>

#include "platform/PlatformClock.h"
#include "support/common/RecordingLog.h"
#include "support/net/NetHygiene.h"
#include "support/net/NetTestAccess.h"

namespace VexaTest {

// Every socket test starts as the process's first user of the socket classes (so the binary
// passes under --gtest_shuffle), records the log, and must leave no descriptor behind.
class RemoteNetFixture : public NetHygieneFixture
{
protected:
    void SetUp() override
    {
        VexaCore::NetTestAccess::ResetProcessFlags();
        NetHygieneFixture::SetUp();
    }

    void TearDown() override
    {
        NetHygieneFixture::TearDown();
        VexaCore::NetTestAccess::ResetProcessFlags();
    }

    // Stops the library's counter for the rest of the test, so that a stopwatch moved back by
    // n ms reads exactly n ms however slowly the test runs.
    void FreezeClock()
    {
        frozen_ = std::make_unique<VexaCore::Platform::ScopedCounterOverride>(
            [] { return int64_t{1} << 40; });
    }

    RecordingLog log;

private:
    std::unique_ptr<VexaCore::Platform::ScopedCounterOverride> frozen_;
};

} // namespace VexaTest
