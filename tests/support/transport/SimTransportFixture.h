#pragma once

#include <string>
#include <vector>

#include "sim/ftdi/SimFtdiPlatform.h"
#include "sim/hid/SimHidPlatform.h"
#include "support/usb/SimBusFixture.h"

namespace VexaTest {

// A test on the simulated HID and FTDI layers (installed process-wide for the test) and the
// simulated USB bus. At the end it restores the real layers and fails the test for every
// violation of either layer it did not announce with ExpectTransportViolation, and for every
// announced one that did not happen; then the bus's own checks run. Objects that hold handles
// must be gone by then (a derived fixture releases its members in its own TearDown first).
class SimTransportFixture : public SimBusFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    void ExpectTransportViolation(const std::string& fragment);

    VexaSim::SimHidPlatform hid;
    VexaSim::SimFtdiPlatform ftdi;

private:
    std::vector<std::string> expected_;
};

} // namespace VexaTest
