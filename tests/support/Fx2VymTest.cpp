/*
 * Extends the bridge fixture with a standard command setter and sender over simulated devices, and
 * lets tests queue words on the board and read back its traffic.
 */
#include "support/Fx2VymTest.h"

namespace VexaTest {

namespace {
const unsigned char kVym[] = {'V', 'y', 'm'};
}

void Fx2VymTest::SetUp()
{
    Fx2BridgeTest::SetUp();
    devices = std::make_unique<Fx2Devices>(Device());
    setter = std::make_unique<VexaCore::CommandSetterStandard>(kVym, 3);
    sender = std::make_unique<VexaCore::CommandSenderStandard>(setter.get(), &camera,
                                                               &devices->i2c, &devices->fx2);
    ASSERT_TRUE(devices->par.Init(4));
    // Set-up itself may cause traffic, so it is cleared before the test body starts.
    ClearTraffic();
}

void Fx2VymTest::TearDown()
{
    // The sender holds pointers to the setter and devices, so it goes first.
    sender.reset();
    setter.reset();
    devices.reset();
    Fx2BridgeTest::TearDown();
}

void Fx2VymTest::QueueWords(const std::vector<uint16_t>& words)
{
    board->WithGpif([&](VexaSim::SimFx2Gpif& g) { g.QueueWords(words); });
}

size_t Fx2VymTest::PortWrites()
{
    return board->WithI2C([](VexaSim::SimFx2I2C& i) { return i.PortWrites().size(); });
}

std::vector<uint32_t> Fx2VymTest::Requests()
{
    return board->WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Requests(); });
}

} // namespace VexaTest
