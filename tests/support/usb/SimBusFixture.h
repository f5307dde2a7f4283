#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sim/usb/SimUsbBus.h"

namespace VexaTest {

// A test on the simulated USB bus. At the end of the test it runs the bus's teardown checks and
// fails the test for every violation it did not announce with ExpectViolation, and for every
// announced one that did not happen. Whatever holds bus resources must be gone (or shut down)
// by then: locals of the test body are; a derived fixture releases its members in its own
// TearDown before calling this one.
class SimBusFixture : public ::testing::Test
{
protected:
    // The test provokes a violation whose reason contains fragment.
    void ExpectViolation(const std::string& fragment);
    void TearDown() override;

    VexaSim::SimUsbBus bus;

private:
    std::vector<std::string> expected_;
};

} // namespace VexaTest
