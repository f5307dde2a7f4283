#pragma once

#include <atomic>

#include "device/detect/IUSBDetector.h"

namespace VexaTest {

// A USB change detector whose change count the test moves by hand: device managers list again
// only when the count changed, so a test decides exactly when a listing happens. Lock and
// Unlock do nothing (no detector thread runs).
class FakeDetector : public VexaCore::IUSBDetector
{
public:
    void Shutdown() override {}
    int ChangeCount() override { return count.load(); }
    void Lock() override {}
    void Unlock() override {}

    // Moves the count on by one, as one arrival or removal would.
    void Change() { count.fetch_add(1); }

    std::atomic<int> count{100};
};

} // namespace VexaTest
