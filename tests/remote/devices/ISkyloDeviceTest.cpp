/*
 * Checks the identity test between two remote devices, which compares name and serial exactly,
 * gives the same answer whichever device is asked, and answers false for null.
 */
#include "remote/devices/ISkyloDevice.h"

#include <gtest/gtest.h>

#include "support/remote/FakeSkyloDevice.h"

using VexaTest::FakeSkyloDevice;

TEST(ISkyloDevice, TwoDevicesAreTheSameCameraWhenNameAndSerialBothMatchExactly)
{
    struct Row
    {
        const char* name;
        const char* otherName;
        const char* otherSerial;
        bool same;
    };
    const Row rows[] = {
        {"name and serial equal", "Remote camera", "R-0001", true},
        {"another serial", "Remote camera", "R-0002", false},
        {"another name", "Remote camera 2", "R-0001", false},
        {"case counts", "remote camera", "R-0001", false},
    };
    // Keeps the fake's default identity, which the first row spells out; changing those defaults
    // would break the table.
    FakeSkyloDevice device;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FakeSkyloDevice other;
        other.name = row.otherName;
        other.serial = row.otherSerial;
        other.vid = 99;   // the identity is name and serial alone
        EXPECT_EQ(device.IsTheSameAs(&other), row.same);
        // Asked in the other direction too, because the relation has to be symmetric.
        EXPECT_EQ(other.IsTheSameAs(&device), row.same);
    }
    EXPECT_FALSE(device.IsTheSameAs(nullptr));
}
