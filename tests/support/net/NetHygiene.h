#pragma once

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/common/OpenDescriptors.h"

namespace VexaTest {

// Base fixture of the socket tests: every test must leave the descriptor count where it found
// it, leave SIGPIPE at its default, and open only close-on-exec sockets. Objects of a test live
// in the test body, so they are gone when TearDown counts. A count that differs names the
// descriptors that were not there at SetUp, TCP ends and state included, so that a leak says
// what leaked.
class NetHygieneFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        baselineTargets_ = OpenDescriptorTargets();
        baseline_ = static_cast<int>(baselineTargets_.size());
    }

    // At most the SetUp count: a descriptor that another thread opens for a moment (see
    // DescriptorsSettleAtMost) may be in either count; one the test left open stays open and
    // fails it.
    void TearDown() override
    {
        const bool settled = DescriptorsSettleAtMost(baseline_);
        const std::map<int, std::string> now = OpenDescriptorTargets();
        EXPECT_TRUE(settled && static_cast<int>(now.size()) <= baseline_)
            << now.size() << " descriptors open, " << baseline_ << " at SetUp; not open at SetUp:\n"
            << DescribeAddedDescriptors(baselineTargets_, now);
        ExpectHygiene();
    }

    // Callable while sockets are open, so that the close-on-exec scan sees them.
    static void ExpectHygiene()
    {
        EXPECT_TRUE(SocketsWithoutCloseOnExec().empty()) << "a socket lacks FD_CLOEXEC";
        EXPECT_TRUE(SigpipeIsDefault()) << "SIGPIPE handling was changed";
    }

    int Baseline() const { return baseline_; }

private:
    int baseline_ = 0;
    std::map<int, std::string> baselineTargets_;
};

}   // namespace VexaTest
