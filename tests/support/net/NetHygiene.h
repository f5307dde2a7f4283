#pragma once

#include <gtest/gtest.h>

#include "support/common/OpenDescriptors.h"

namespace VexaTest {

// Base fixture of the socket tests: every test must leave the descriptor count where it found
// it, leave SIGPIPE at its default, and open only close-on-exec sockets. Objects of a test live
// in the test body, so they are gone when TearDown counts.
class NetHygieneFixture : public ::testing::Test
{
protected:
    void SetUp() override { baseline_ = CountOpenDescriptors(); }

    void TearDown() override
    {
        EXPECT_EQ(CountOpenDescriptors(), baseline_) << "descriptors leaked";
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
};

} // namespace VexaTest
