/*
 * Matches the bus's teardown violations against the announced fragments and reports the
 * differences in both directions.
 */
#include "support/usb/SimBusFixture.h"

namespace VexaTest {

void SimBusFixture::ExpectViolation(const std::string& fragment)
{
    expected_.push_back(fragment);
}

void SimBusFixture::TearDown()
{
    std::vector<bool> seen(expected_.size(), false);
    for (const VexaSim::SimViolation& violation : bus.CheckTeardown()) {
        bool announced = false;
        for (size_t i = 0; i < expected_.size(); ++i) {
            // The loop does not stop at a match: one violation can satisfy several fragments, and
            // one fragment can cover several violations.
            if (violation.reason.find(expected_[i]) != std::string::npos) {
                seen[i] = true;
                announced = true;
            }
        }
        if (!announced)
            ADD_FAILURE() << "unexpected bus violation: " << violation.Describe();
    }
    for (size_t i = 0; i < expected_.size(); ++i)
        if (!seen[i])
            ADD_FAILURE() << "expected bus violation did not happen: " << expected_[i];
}

} // namespace VexaTest
