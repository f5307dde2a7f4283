/*
 * Gives each test a connected SimFx2Rig and hides the connection's own traffic by clearing the
 * bridge's commands and the bus trace after each connect.
 */
#include "support/usb/Fx2BridgeFixture.h"

namespace VexaTest {

using namespace VexaSim;

void Fx2BridgeFixture::SetUp()
{
    rig_ = std::make_unique<SimFx2Rig>(bus);
    bridge = rig_->bridge.get();
    board = rig_->board.get();
    ASSERT_TRUE(rig_->Ready()) << rig_->Problem();
    ClearTraffic();
}

void Fx2BridgeFixture::Reconnect(uint16_t bcdUSB)
{
    ASSERT_TRUE(rig_->Reconnect(bcdUSB)) << rig_->Problem();
    ClearTraffic();
}

void Fx2BridgeFixture::ClearTraffic()
{
    bridge->ClearCommands();
    bus.ClearTrace();
}

std::vector<SimCall> Fx2BridgeFixture::Transfers() const
{
    return bus.Calls(SimCallKind::BulkTransfer);
}

std::vector<SimCall> Fx2BridgeFixture::Transfers(int endpoint) const
{
    std::vector<SimCall> selected;
    for (const SimCall& call : Transfers())
        if (call.endpoint == endpoint)
            selected.push_back(call);
    return selected;
}

void Fx2BridgeFixture::TearDown()
{
    // Leftovers are collected while the rig lives and recorded before the base TearDown compares
    // violations with the announced ones. The rig goes before that check too, as its open device
    // holds bus resources.
    if (rig_ != nullptr) {
        for (const std::string& left : rig_->Leftovers())
            bus.AddViolation("FX2 bridge", left);
        rig_.reset();
    }
    SimBusFixture::TearDown();
}

} // namespace VexaTest
