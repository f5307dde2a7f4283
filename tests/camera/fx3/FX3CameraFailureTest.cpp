/*
 * Starts simulated cameras with a planted fault and checks how much of the camera is left. The
 * fault has to go in between MakeRig, which provides the simulator, and Build, which runs the
 * start-up. A camera that cannot be configured or powered ends up bare, a failed value read gives
 * a default and the start-up goes on, and a refused image buffer leaves the camera not
 * initialised. The log is cleared in each pass, so its lines tell how far that one start-up came.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <libusb.h>

#include "camera/controls/cooling/TemperatureControlFX3.h"
#include "camera/options/CameraSpecificOptionsEmpty.h"
#include "exposure/buffers/ImageBufferAllocator.h"
#include "support/camera/Fx3CameraFixture.h"

namespace VexaTest {
namespace {

using namespace VexaCore;

class FX3CameraFailureTest : public Fx3CameraFixture
{};

// Makes the simulator answer a read of this code with a pipe error. The cast gives the lambda the
// return type int instead of libusb's error enum.
void FailValue(VexaSim::SimFx3Camera& sim, uint16_t code)
{
    sim.OnAnswer(code, [](uint16_t, VexaSim::SimFx3Camera::Bytes&) {
        return static_cast<int>(LIBUSB_ERROR_PIPE);
    });
}

// Counts the 0x92 requests that carry this code as two bytes, low byte first: 0x12, 0x00 gives
// 0x12 | 0x00 << 8 = 0x12. The size is tested first, so a shorter payload is never indexed.
int Selects(VexaSim::SimFx3Camera& sim, uint16_t code)
{
    int count = 0;
    for (const auto& control : sim.Controls(0x92))
        count += control.data.size() == 2 && (control.data[0] | control.data[1] << 8) == code;
    return count;
}

// False both for a null control and for a control of another type, as the cast gives null for
// either.
bool HasCooler(VexaCameraBase* camera)
{
    return dynamic_cast<TemperatureControlFX3*>(camera->GetTemperatureControl()) != nullptr;
}

struct StopRow
{
    const char* name;
    uint16_t pid;
    std::function<void(VexaSim::SimFx3Camera&)> fault;
    bool failedLine;   // the E2V's "Failed 1" line
};

TEST_F(FX3CameraFailureTest, AStartUpThatCannotConfigureLeavesTheCameraBare)
{
    auto never = [](VexaSim::SimFx3Camera& sim) { sim.Fpga().SetNeverConfigures(); };
    auto noPower = [](VexaSim::SimFx3Camera& sim) { sim.Sensor().SetPowerNeverGood(); };
    const StopRow rows[] = {
        {"E2V, FPGA never configured", 0xDFCA, never, true},
        {"E2V, power never good", 0xDFCA, noPower, true},
        {"Pelda, FPGA never configured", 0xDFC1, never, false},
        {"IMX428, FPGA never configured", 0xDFC2, never, false},
        {"IMX428, power never good", 0xDFC2, noPower, false},
        {"IMX455, FPGA never configured", 0xDFC8, never, false},
    };
    for (const StopRow& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        MakeRig(row.pid);
        row.fault(rig->Sim());
        VexaCameraBase* camera = rig->Build(false);
        EXPECT_FALSE(camera->IsInit());
        EXPECT_FALSE(HasCooler(camera));
        // Compared by address: a bare camera gives out the one shared empty object, not null.
        EXPECT_EQ(camera->GetCameraSpecificOptions(), &CameraSpecificOptionsEmpty::App);
        EXPECT_EQ(camera->GetExposureInfo(), nullptr);
        // With no exposure info to work on, each start and stop call has to report false.
        EXPECT_FALSE(camera->StartExposure(0.0f));
        EXPECT_FALSE(camera->StartOverlappedExposure());
        EXPECT_FALSE(camera->StopExposure());
        EXPECT_FALSE(camera->StartFastExposure(10));
        // Checked both ways: the line must be there for the E2V rows and absent for the others.
        EXPECT_EQ(log.Contains("*** VexaCameraE2V - Constructor - Failed 1!!"), row.failedLine);
        EXPECT_FALSE(log.Contains("*** VexaCameraE2V - Constructor!! - Done!"));
        // The start-up stopped before the version block and the serial number.
        EXPECT_FALSE(log.Contains("FX3: 1.2.3 FPGA 4.5.6"));
        // 0x12 is the code whose failed read gives the serial number "0" in the next test.
        EXPECT_EQ(Selects(rig->Sim(), 0x12), 0);
        rig.reset();
    }
}

struct ReadRow
{
    const char* name;
    uint16_t pid;
    std::function<void(VexaSim::SimFx3Camera&)> fault;
    const char* serial;
    CameraColourType colour;
    bool versionLine;
    // Not compared for 0xDFC2. After a failed version read the E2V leaves this line out, while the
    // Pelda still writes it.
    bool debugInfo;
};

TEST_F(FX3CameraFailureTest, FailedOrOddValueReadsGiveTheirDefaults)
{
    const CameraColourType mono = CameraColourType::Monochrome;
    // Bit 0 of the colour word decides the type: 3 & 1 is 1, so colour; 2 & 1 is 0, so monochrome.
    // A failed read counts as monochrome.
    const ReadRow rows[] = {
        {"serial read fails", 0xDFC2, [](auto& sim) { FailValue(sim, 0x12); }, "0", mono, true,
         true},
        {"colour read fails", 0xDFC2, [](auto& sim) { FailValue(sim, 0x14); }, "4660", mono, true,
         true},
        {"colour word 3", 0xDFC2, [](auto& sim) { sim.SetWord(0x14, 3); }, "4660",
         CameraColourType::Colour, true, true},
        {"colour word 2 (bit 0 clear)", 0xDFC1, [](auto& sim) { sim.SetWord(0x14, 2); }, "4660",
         mono, true, true},
        {"E2V version read fails", 0xDFCA,
         [](auto& sim) { sim.FailRequest(0xC2, LIBUSB_ERROR_PIPE); }, "4660", mono, false, false},
        {"Pelda version read fails", 0xDFC1,
         [](auto& sim) { sim.FailRequest(0xC2, LIBUSB_ERROR_PIPE); }, "4660", mono, false, true},
    };
    for (const ReadRow& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        MakeRig(row.pid);
        row.fault(rig->Sim());
        VexaCameraBase* camera = rig->Build(false);
        // Unlike the faults of the test above, none of these may stop the start-up.
        ASSERT_TRUE(camera->IsInit());
        IVexaCameraDetails* details = camera->GetCameraDetails();
        EXPECT_STREQ(details->GetSerialNumber(), row.serial);
        EXPECT_EQ(details->GetColourType(), row.colour);
        if (row.colour == CameraColourType::Colour) {
            EXPECT_EQ(details->GetXNormalOffset(), 1);
            EXPECT_EQ(details->GetYNormalOffset(), 0);
            EXPECT_EQ(details->GetXPreviewOffset(), 1);
            EXPECT_EQ(details->GetYPreviewOffset(), 0);
        }
        // The E2V words its version line differently from the other models, so either form counts.
        EXPECT_EQ(log.Contains("Version FX3: 1.2.3 FPGA 4.5.6") || log.Contains("E2V FX3: 1.2.3"),
                  row.versionLine);
        if (row.pid != 0xDFC2) {   // the Sony dump of the debug buffer says "DebugInfo" too
            EXPECT_EQ(log.Contains("DebugInfo"), row.debugInfo);
        }
        rig.reset();
    }
}

TEST_F(FX3CameraFailureTest, ThreadBuffersThatCannotBeHadLeaveTheCameraNotInitialised)
{
    for (uint16_t pid : {0xDFCA, 0xDFC1, 0xDFC2}) {
        SCOPED_TRACE(pid);
        log.Clear();
        MakeRig(pid);
        {
            ImageBufferAllocator::Probe probe;
            // Set before Build, so that the refusal falls on a buffer asked for during the
            // start-up; the failure count below proves that it did.
            probe.FailNext(1);
            VexaCameraBase* camera = rig->Build(false);
            EXPECT_EQ(probe.Failures(), 1);
            EXPECT_FALSE(camera->IsInit());
            EXPECT_EQ(camera->GetExposureInfo(), nullptr);
            EXPECT_FALSE(camera->StartExposure(0.0f));
        }
        EXPECT_TRUE(log.Contains("ExposureThreadFX3: out of memory"));
        rig.reset();   // the parts made so far go with the camera (the ASan build checks)
    }
}

}   // namespace
}   // namespace VexaTest
