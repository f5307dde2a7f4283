/*
 * Tests the camera command layer, which runs over SPI and pulses a port pin when a handshake goes
 * wrong. A simulated command slave supplies the answers and faults, while a recording presenter
 * and sleep recorder catch the message boxes and waits. The handshake counter is static and shared
 * by all SciCamDevice objects, so the fixture saves it, sets a known start and restores it. Each
 * test calls spi.Init with chip select 2 before it talks to the slave.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/diagnostics/MessageBoxHelper.h"
#include "platform/PlatformMessageBox.h"
#include "platform/PlatformSleep.h"
#include "support/usb/Fx2BridgeFixture.h"
#include "support/usb/Fx2Devices.h"

using namespace VexaCore;
using namespace VexaTest;

namespace {

struct Box
{
    std::string text;
    std::string caption;
    Platform::MessageBoxKind kind;
};

// The context is the fixture's boxes vector. The texts are copied into strings, so they outlast
// the call, and the immediate OK keeps the test from waiting for a user.
Platform::MessageBoxAnswer Present(void* context, const char* text, const char* caption,
                                   Platform::MessageBoxKind kind)
{
    static_cast<std::vector<Box>*>(context)->push_back({text, caption, kind});
    return Platform::MessageBoxAnswer::OK;
}

class SciCam : public Fx2BridgeFixture
{
protected:
    void SetUp() override
    {
        Fx2BridgeFixture::SetUp();
        saved_ = SciCamDevice::HandshakeCounter();
        // A fixed start makes the handshake bytes on the wire predictable, whatever ran before.
        SciCamDevice::SetHandshakeCounter(SciCamDevice::FirstHandshake);
        Platform::PlatformMessageBox::SetPresenter(Present, &boxes);
    }
    void TearDown() override
    {
        // The presenter holds a pointer to boxes, which dies with the fixture, so it has to be
        // removed here.
        Platform::PlatformMessageBox::SetPresenter(nullptr, nullptr);
        MessageBoxHelper::App.SetShowMessageBoxes(false);
        SciCamDevice::SetHandshakeCounter(saved_);
        Fx2BridgeFixture::TearDown();
    }

    std::vector<VexaSim::SimSpiCmdSlave::Command> CmdCommands()
    {
        return board->WithCmdSlave([](VexaSim::SimSpiCmdSlave& s) { return s.Commands(); });
    }

    std::vector<Box> boxes;

private:
    uint32_t saved_ = 0;
};

// A cell holds 15 characters. Hex ends each byte with a space, so payloads of up to three bytes
// fit and longer ones are cut.
std::string Opcodes(const std::vector<VexaSim::SimSpiCmdSlave::Command>& commands)
{
    std::string text;
    char cell[16];
    for (const auto& c : commands) {
        std::snprintf(cell, sizeof cell, "%02X:%s ", c.opcode, Hex(c.payload).c_str());
        text += cell;
    }
    return text;
}

} // namespace

TEST_F(SciCam, SyncOutcomes)
{
    enum class Fault { None, Once, UntilPulse, Twice };
    struct Row
    {
        const char* name;
        Fault fault;
        bool showMessage;
        bool boxesOn;
        bool result;
        std::vector<int> sleeps;
        size_t boxes;
    };
    // A wrong first handshake leads to a pin pulse with two sleeps of 5 and one more try. Only
    // when that fails too is the result false, and a box then appears only if both the caller and
    // the global switch allow it.
    const std::vector<Row> rows = {
        {"right at once", Fault::None, true, true, true, {}, 0},
        {"wrong, then right", Fault::Once, true, true, true, {5, 5}, 0},
        {"wrong until the reset pulse", Fault::UntilPulse, true, true, true, {5, 5}, 0},
        {"wrong twice, box asked and allowed", Fault::Twice, true, true, false, {5, 5}, 1},
        {"wrong twice, boxes off", Fault::Twice, true, false, false, {5, 5}, 0},
        {"wrong twice, box not asked", Fault::Twice, false, true, false, {5, 5}, 0},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        boxes.clear();
        MessageBoxHelper::App.SetShowMessageBoxes(row.boxesOn);
        board->WithCmdSlave([&](VexaSim::SimSpiCmdSlave& s) {
            if (row.fault == Fault::Once)
                s.FailHandshakes(1);
            else if (row.fault == Fault::Twice)
                s.FailHandshakes(2);
            else if (row.fault == Fault::UntilPulse)
                s.FailHandshakesUntilPulse();
        });
        Fx2Devices d(Device());
        ASSERT_TRUE(d.spi.Init(false, 2, 1));
        // The counter carries on from row to row, so each row compares with its own start. It
        // advances by one on success and stays put on failure.
        const uint32_t before = SciCamDevice::HandshakeCounter();
        ClearTraffic();

        Platform::ScopedSleepRecorder sleeps;
        EXPECT_EQ(d.sci.Sync(row.showMessage), row.result);
        EXPECT_EQ(SciCamDevice::HandshakeCounter(), before + (row.result ? 1 : 0));
        EXPECT_EQ(sleeps.Sleeps(), row.sleeps);
        ASSERT_EQ(boxes.size(), row.boxes);
        if (row.boxes > 0) {
            EXPECT_EQ(boxes[0].caption, "Corvan DLL");
            EXPECT_EQ(boxes[0].text, "Camera communication handshake failed.");
            EXPECT_EQ(boxes[0].kind, Platform::MessageBoxKind::OK);
        }
        // The pulse: pin 0 on, then off, and nothing else on the ports.
        const auto pinCommands = [&] {
            // Command 1 is the one that sets pins; the SPI commands of the handshake are left out
            // of the count.
            int n = 0;
            for (const auto& c : Commands())
                n += c.command == 1 ? 1 : 0;
            return n;
        }();
        EXPECT_EQ(pinCommands, row.fault == Fault::None ? 0 : 2);
        if (row.fault != Fault::None) {
            const auto changes =
                board->WithPorts([](VexaSim::SimFx2Ports& p) { return p.Changes(); });
            // Only the last two changes are examined, since earlier entries need not come from
            // this Sync.
            ASSERT_GE(changes.size(), 2u);
            EXPECT_EQ(changes[changes.size() - 2].after & 1, 1);
            EXPECT_EQ(changes.back().after & 1, 0);
        }
    }
}

TEST_F(SciCam, HandshakeSendsTheCounterAndItsSuccessor)
{
    Fx2Devices d(Device());
    ASSERT_TRUE(d.spi.Init(false, 2, 0));
    SciCamDevice second(&d.spi, &d.fx2);

    ASSERT_TRUE(d.sci.Sync(false));
    ASSERT_TRUE(second.Sync(false));  // shares the counter
    EXPECT_EQ(SciCamDevice::HandshakeCounter(), 0x0102u);
    // Each Sync sends FD and then 50 with the same counter value, high byte first: 0x0100 for the
    // first device and 0x0101 for the second.
    EXPECT_EQ(Opcodes(CmdCommands()), "FD:01 00  50:01 00  FD:01 01  50:01 01  ");
}

TEST_F(SciCam, HandshakeKeepsWorkingPast16Bits)
{
    Fx2Devices d(Device());
    ASSERT_TRUE(d.spi.Init(false, 2, 0));
    SciCamDevice::SetHandshakeCounter(0xFFFF);
    ASSERT_TRUE(d.sci.Sync(false));
    ASSERT_TRUE(d.sci.Sync(false));
    // The counter is wider than the two bytes sent. After 0xFFFF it becomes 0x10000, which goes
    // out as 00 00, and the second success makes it 0x10001.
    EXPECT_EQ(SciCamDevice::HandshakeCounter(), 0x10001u);
    EXPECT_EQ(Opcodes(CmdCommands()), "FD:FF FF  50:FF FF  FD:00 00  50:00 00  ");
}

TEST_F(SciCam, CommandsPutTheirAnswersWhereTheZerosGo)
{
    board->WithCmdSlave([](VexaSim::SimSpiCmdSlave& s) {
        // Takes three payload bytes. The first answer byte depends on the payload, 0x10 giving
        // 0x11, which proves that the payload arrived before the answer was made.
        s.Script(0x31, 3, [](const WireBytes& payload) {
            return WireBytes{static_cast<uint8_t>(payload[0] + 1), 0x62, 0x63, 0x64};
        });
        s.Script(0x32, 0, [](const WireBytes&) {
            WireBytes answer(600);
            for (size_t i = 0; i < answer.size(); ++i)
                answer[i] = static_cast<uint8_t>(i * 3 + 1);
            return answer;
        });
    });
    Fx2Devices d(Device());
    ASSERT_TRUE(d.spi.Init(false, 2, 0));

    const unsigned char payload[] = {0x10, 0x20, 0x30};
    // The last two bytes lie beyond the four asked for and must stay 0xEE.
    unsigned char answer[6] = {0, 0, 0, 0, 0xEE, 0xEE};
    ASSERT_TRUE(d.sci.Command(0x31, payload, 3, answer, 4));
    EXPECT_EQ(Hex(WireBytes(answer, answer + 6)), Hex({0x11, 0x62, 0x63, 0x64, 0xEE, 0xEE}));
    // Here the opcode is part of the buffer, so 4 counts it and the three payload bytes. Only two
    // of the four answer bytes are fetched; 0x40 comes back as 0x41.
    ASSERT_TRUE(d.sci.CommandRaw(WireBytes{0x31, 0x40, 0x00, 0x00}.data(), 4, answer, 2));
    EXPECT_EQ(answer[0], 0x41);

    // An answer across chunks (496 + 108 bytes on the wire).
    WireBytes long_answer(600, 0);
    ASSERT_TRUE(d.sci.CommandRead(0x32, long_answer.data(), 600));
    for (size_t i = 0; i < 600; ++i)
        ASSERT_EQ(long_answer[i], static_cast<uint8_t>(i * 3 + 1)) << i;
    const auto transactions =
        board->WithSpi([](VexaSim::SimFx2Spi& s) { return s.Transactions(); });
    // 604 bytes on the wire for a 600-byte answer: four of them are not answer data and must not
    // reach the caller, even when the answer spans two chunks.
    EXPECT_EQ(transactions.back().chunks, (std::vector<int>{496, 108}));

    // Read clocks zeros only.
    WireBytes read(20, 0xEE);
    // The buffer starts as 0xEE, so zeros on the wire show that its old contents are not sent.
    ASSERT_TRUE(d.sci.Read(read.data(), 20));
    EXPECT_EQ(board->WithSpi([](VexaSim::SimFx2Spi& s) { return s.Transactions(); }).back().out,
              WireBytes(20, 0));
}
