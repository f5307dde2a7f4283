/*
 * Builds the Vym command path on top of the bridge fixture and reaches the simulated board's parts
 * through its WithGpif and WithI2C callbacks.
 */
#include "support/usb/Fx2VymFixture.h"

namespace VexaTest {

namespace {
const unsigned char kVym[] = {'V', 'y', 'm'};
}

void Fx2VymFixture::SetUp()
{
    Fx2BridgeFixture::SetUp();
    devices = std::make_unique<Fx2Devices>(Device());
    setter = std::make_unique<VexaCore::CommandSetterStandard>(kVym, 3);
    sender = std::make_unique<VexaCore::CommandSenderStandard>(setter.get(), &camera,
                                                               &devices->i2c, &devices->fx2);
    ASSERT_TRUE(devices->par.Init(4));
    // The base SetUp cleared its traffic before par.Init ran, so what Init sent needs a second
    // clearing.
    ClearTraffic();
}

void Fx2VymFixture::TearDown()
{
    // The sender holds pointers to the setter and the devices, so it goes first; the devices must
    // go before the base destroys the rig's USB device.
    sender.reset();
    setter.reset();
    devices.reset();
    Fx2BridgeFixture::TearDown();
}

void Fx2VymFixture::QueueWords(const std::vector<uint16_t>& words)
{
    board->WithGpif([&](VexaSim::SimFx2Gpif& g) { g.QueueWords(words); });
}

size_t Fx2VymFixture::PortWrites()
{
    return board->WithI2C([](VexaSim::SimFx2I2C& i) { return i.PortWrites().size(); });
}

std::vector<uint32_t> Fx2VymFixture::Requests()
{
    return board->WithGpif([](VexaSim::SimFx2Gpif& g) { return g.Requests(); });
}

} // namespace VexaTest
