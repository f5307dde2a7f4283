/*
 * Installs the simulated HID and FTDI layers around a test and compares their complaints with the
 * fragments the test announced. SetUp starts the bus before the layers, and TearDown ends in the
 * opposite order. Announcements may come at any time before TearDown, because matching happens
 * only there.
 */
#include "support/transport/SimTransportFixture.h"

#include <gtest/gtest.h>

#include "platform/ftdi/IFtdiPlatform.h"
#include "platform/hid/IHidPlatform.h"

namespace VexaTest {

void SimTransportFixture::SetUp()
{
    SimBusFixture::SetUp();
    VexaCore::Platform::IHidPlatform::SetApp(&hid);
    VexaCore::Platform::IFtdiPlatform::SetApp(&ftdi);
}

void SimTransportFixture::ExpectTransportViolation(const std::string& fragment)
{
    expected_.push_back(fragment);
}

void SimTransportFixture::TearDown()
{
    // The layers are members of this fixture, so the process-wide pointers must be withdrawn
    // before it is destroyed.
    VexaCore::Platform::IHidPlatform::SetApp(nullptr);
    VexaCore::Platform::IFtdiPlatform::SetApp(nullptr);
    std::vector<std::string> found = hid.Violations();
    for (const std::string& violation : ftdi.Violations())
        found.push_back(violation);
    std::vector<bool> seen(expected_.size(), false);
    for (const std::string& violation : found) {
        bool announced = false;
        for (size_t i = 0; i < expected_.size(); ++i) {
            // Matching is by substring and is not one to one: the fragment "open" covers both
            // "open twice" and "late open", and one violation can satisfy several fragments.
            if (violation.find(expected_[i]) != std::string::npos) {
                seen[i] = true;
                announced = true;
            }
        }
        if (!announced)
            ADD_FAILURE() << "unexpected transport violation: " << violation;
    }
    for (size_t i = 0; i < expected_.size(); ++i)
        if (!seen[i])
            ADD_FAILURE() << "expected transport violation did not happen: " << expected_[i];
    EXPECT_EQ(hid.NmrOpenHandles(), 0) << "HID handles left open";
    EXPECT_EQ(ftdi.NmrOpenHandles(), 0) << "FTDI handles left open";
    SimBusFixture::TearDown();
}

} // namespace VexaTest
