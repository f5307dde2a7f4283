// The test binary's entry: without umockdev's preload library in the process nothing can be
// served at the usbfs boundary, and the binary reports itself skipped (exit code 77).
#include <cstdio>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/usbfs/SimUsbfsBus.h"

int main(int argc, char** argv)
{
    if (!VexaSim::SimUsbfsBus::Available()) {
        std::fprintf(stderr, "umockdev's preload library is not active: usbfs tests skipped\n");
        return 77;
    }
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
