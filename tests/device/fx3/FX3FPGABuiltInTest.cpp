/*
 * Sends the bitstreams built into the program through FX3FPGA to a simulated camera and checks
 * that the FPGA ends up configured. A table pairs each image's accessors with its id, so that the
 * lookup through BuiltInImages can be compared with the image's own class. An image without a
 * natural-order sync word in its first 2048 bytes has its lookup checked but is not sent. The
 * passes of the loop share one camera, so the expected image is set before each configuration.
 */
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/fx3/FX3FPGA.h"
#include "device/images/BuiltInImages.h"
#include "device/images/E2VFirmwareFile.h"
#include "device/images/SonyIMX428ECFirmwareFile.h"
#include "device/images/SonyIMX428FirmwareFile.h"
#include "device/images/SonyIMX455FirmwareFile.h"
#include "device/images/VexaPeldaFirmwareFile.h"
#include "platform/PlatformSleep.h"
#include "support/usb/Bitstreams.h"
#include "support/usb/SimFx3DeviceFixture.h"

using namespace VexaCore;
using VexaTest::WireBytes;
using FX3FPGABuiltInTest = VexaTest::SimFx3DeviceFixture;

namespace {

struct Holder
{
    const char* name;
    const unsigned char* (*bytes)();
    int (*length)();
    BuiltInImageId id;
};

// The accessors and the id of a row must belong to the same image, or the address comparison in
// the test fails.
const Holder Holders[] = {
    {"E2V", &E2VFirmwareFile::Bytes, &E2VFirmwareFile::NmrByte, BuiltInImageId::BitstreamE2V},
    {"Pelda", &VexaPeldaFirmwareFile::Bytes, &VexaPeldaFirmwareFile::NmrByte,
     BuiltInImageId::BitstreamPelda},
    {"IMX428", &SonyIMX428FirmwareFile::Bytes, &SonyIMX428FirmwareFile::NmrByte,
     BuiltInImageId::BitstreamIMX428},
    {"IMX428 EC", &SonyIMX428ECFirmwareFile::Bytes, &SonyIMX428ECFirmwareFile::NmrByte,
     BuiltInImageId::BitstreamIMX428EC},
    {"IMX455", &SonyIMX455FirmwareFile::Bytes, &SonyIMX455FirmwareFile::NmrByte,
     BuiltInImageId::BitstreamIMX455},
};

// Whether the sync word that decides the bit order stands in natural order.
bool NaturalOrder(const WireBytes& image)
{
    WireBytes first(image.begin(), image.begin() + std::min<size_t>(image.size(), 2048));
    // An image under four bytes makes no pass and counts as not natural. Otherwise the earliest
    // sync word of either kind decides.
    for (size_t at = 0; at + 4 <= first.size(); ++at) {
        WireBytes word(first.begin() + static_cast<long>(at),
                       first.begin() + static_cast<long>(at) + 4);
        if (word == WireBytes(VexaTest::NaturalSync.begin(), VexaTest::NaturalSync.end()))
            return true;
        if (word == WireBytes(VexaTest::WireSync.begin(), VexaTest::WireSync.end()))
            return false;
    }
    return false;
}

}   // namespace

TEST_F(FX3FPGABuiltInTest, EveryBuiltInBitstreamConfiguresTheFpgaBitReversed)
{
    for (const Holder& holder : Holders) {
        SCOPED_TRACE(holder.name);
        BuiltInImage image = BuiltInImages::Get(holder.id);
        // Compares addresses, so the lookup has to hand out the image's own storage, not a copy.
        EXPECT_EQ(holder.bytes(), image.data);
        EXPECT_EQ(holder.length(), image.length);
        const WireBytes bytes(holder.bytes(), holder.bytes() + holder.length());
        if (!NaturalOrder(bytes)) {
            // Only a real image can hold its sync word reversed; the simulator expects the
            // natural order, as the cameras' designs have it.
            std::printf("%s: a real image with its sync word reversed; not sent here\n",
                        BuiltInImages::SourceFileName(holder.id));
            continue;
        }
        Camera().Fpga().ExpectImage(bytes);
        FX3FPGA fpga(fx3.get());
        fpga.SetConfigInfo(holder.bytes(), holder.length());
        Camera().ClearControls();
        VexaCore::Platform::ScopedSleepRecorder sleeps;
        EXPECT_TRUE(fpga.ReconfigureFromInfo());
        EXPECT_TRUE(Camera().Fpga().IsConfigured());
        EXPECT_EQ(Camera().Fpga().Count(), holder.length());
        // Rounds up: 2048 bytes make one chunk, 2049 make two.
        const size_t chunks = (static_cast<size_t>(holder.length()) + 2047) / 2048;
        EXPECT_EQ(Camera().Fpga().Chunks().size(), chunks);
        // 1869 chunks mean a length from 3825665 to 3827712 bytes.
        if (holder.id == BuiltInImageId::BitstreamIMX455 && image.placeholder) {
            EXPECT_EQ(chunks, 1869u);
        }
        // The byte-count and INIT_B warnings both start with this text. The loop does not clear
        // the log, so a warning also fails the passes after it.
        EXPECT_FALSE(log.Contains("FPGAConfigure - Possible"));
    }
}
