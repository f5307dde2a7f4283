/*
 * Exercises the simulated camera parts behind the FX2 controller: guide relays, shutter, GPIO,
 * lens, gain block and ADC. A test starts a rig for one family, sends commands or pin changes
 * through the rig's devices, and then asks the model what it took in. Malformed input has to raise
 * a violation whose text is announced beforehand, and the tests also check what such input leaves
 * recorded. The lens, the gain block and the ADC belong to one family each, so their accessors
 * give null on the others.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/usb/SimBrivoAdc.h"
#include "sim/usb/SimFx2Controller.h"
#include "sim/usb/SimFx2GainModel.h"
#include "sim/usb/SimFx2GpioModel.h"
#include "sim/usb/SimFx2GuideModel.h"
#include "sim/usb/SimFx2ShutterModel.h"
#include "sim/usb/SimZelkLens.h"
#include "support/camera/Fx2CameraFixture.h"
#include "support/common/HexText.h"

using namespace VexaTest;
using VexaCore::VexaCameraType;
using VexaSim::SimFx2CameraCommand;
using VexaSim::SimFx2Transport;

namespace {

// Sixteen lens data bytes: the request at the even places.
std::vector<unsigned char> LensRaw(std::vector<unsigned char> request, unsigned char odd = 0)
{
    // The first byte is 0x10 and the data follows it, so even data places sit at odd indexes of
    // raw. The request {0x44, 0x00, 0x05} becomes 10 44 00 00 00 05 followed by zeros. A non-zero
    // odd argument fills the places between and so builds a malformed frame.
    std::vector<unsigned char> raw(17, odd);
    raw[0] = 0x10;
    // Requests shorter than eight bytes are padded with 0, and bytes past the eighth are dropped.
    for (size_t i = 0; i < 8; ++i)
        raw[1 + 2 * i] = i < request.size() ? request[i] : 0;
    return raw;
}

}   // namespace

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class SimFx2ControlModels : public Fx2CameraFixture
{};

TEST_F(SimFx2ControlModels, EachFamilyHasTheModelsOfItsCamera)
{
    for (VexaCameraType type : {VexaCameraType::CameraTypeVym, VexaCameraType::CameraTypeZelk,
                                VexaCameraType::CameraTypeBrivo, VexaCameraType::CameraTypeSciCam,
                                VexaCameraType::CameraTypeSonySci}) {
        SCOPED_TRACE(static_cast<int>(type));
        Fx2CameraRig& rig = Start(type);
        EXPECT_EQ(rig.Controller().Lens() != nullptr, type == VexaCameraType::CameraTypeZelk);
        EXPECT_EQ(rig.Controller().Gain() != nullptr, type == VexaCameraType::CameraTypeSonySci);
        EXPECT_EQ(rig.Controller().Adc() != nullptr, type == VexaCameraType::CameraTypeBrivo);
        // A fresh rig has no relay closed, and -1 stands for a speed or direction that has not
        // been set yet.
        EXPECT_EQ(rig.Controller().Guide().ClosedRelays(), 0);
        EXPECT_EQ(rig.Controller().Shutter().Speed(), -1);
        EXPECT_EQ(rig.Controller().Gpio().Direction(), -1);
    }
}

TEST_F(SimFx2ControlModels, RelayShutterAndLineCommandsWithTheWrongArgumentsAreViolations)
{
    struct Row
    {
        const char* name;
        int command;
        std::vector<int> word;   // empty: SendCommand
        const char* violation;
    };
    // The speeds 0 and 201 sit just beyond the two ends of the range 1 to 200, and the shutter
    // word 2 just above its two legal values.
    const Row rows[] = {
        {"a relay command with a word", 0x15, {1}, "guide relays: camera command 0x15 on I2C"},
        {"a shutter word of 2", 9, {2}, "wants the word 0 or 1"},
        {"a shutter command without a word", 9, {}, "wants the word 0 or 1"},
        {"a speed of 0", 108, {0}, "wants a word from 1 to 200"},
        {"a speed of 201", 108, {201}, "wants a word from 1 to 200"},
        {"a direction without a word", 0x83, {}, "GPIO: camera command 0x83 on I2C wants one word"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The expectation is set before the rig starts and the command is sent. Each row starts
        // its own rig, which is why exactly one recorded command is expected every time.
        ExpectViolation(row.violation);
        Fx2CameraRig& rig = Start(VexaCameraType::CameraTypeVym);
        if (row.word.empty())
            rig.commands->SendCommand(row.command);
        else
            rig.commands->SendCommandWord(row.command, row.word[0]);
        EXPECT_EQ(rig.Controller().Commands().size(), 1u) << "still recorded";
    }
    Fx2CameraRig& rig = Start(VexaCameraType::CameraTypeVym);
    // 200 is the top of the range and has to be accepted, the counterpart of the refused 201.
    rig.commands->SendCommandWord(108, 200);
    rig.commands->SendCommandWord(9, 1);
    EXPECT_EQ(rig.Controller().Shutter().Speed(), 200);
    EXPECT_TRUE(rig.Controller().Shutter().IsOpen());
}

TEST_F(SimFx2ControlModels, ACmdCommandThatAsksNoAnswerStillReachesItsResponder)
{
    Fx2CameraRig& rig = Start(VexaCameraType::CameraTypeSonySci);
    std::vector<std::string> heard;
    // Announces that opcode 0x93 carries two argument bytes. The second call below also makes room
    // for an answer byte, which must not be counted as an argument.
    rig.Controller().LearnOpcode(0x93, 2);
    rig.Controller().Respond(SimFx2Transport::Spi, 0x93, [&](const SimFx2CameraCommand& c) {
        heard.push_back(SpacedHex(c.arguments));
        return std::vector<uint8_t>{0x11};
    });

    // The word 0x0102 travels high byte first and is heard as "01 02". No answer is requested, so
    // the responder's 0x11 goes nowhere, but the responder must still run.
    ASSERT_TRUE(rig.devices->sci.SendCommandWord(0x93, 0x0102));
    unsigned char answer = 0;
    const unsigned char payload[2] = {0x03, 0x04};
    ASSERT_TRUE(rig.devices->sci.Command(0x93, payload, 2, &answer, 1));

    EXPECT_EQ(heard, (std::vector<std::string>{"01 02", "03 04"})) << "once each";
    EXPECT_EQ(answer, 0x11);
    // The same holds for a built-in model: a GPIO word sent without asking for an answer still
    // sets the values.
    ASSERT_TRUE(rig.devices->sci.SendCommandWord(0x84, 0x1234));
    EXPECT_EQ(rig.Controller().Gpio().Values(), 0x1234);
}

TEST_F(SimFx2ControlModels, TheLensAnswersAtTheEvenPlacesAndChecksItsFrames)
{
    Fx2CameraRig& rig = Start(VexaCameraType::CameraTypeZelk);
    VexaSim::SimZelkLens& lens = *rig.Controller().Lens();
    // The request 0x44 moves by 5: 65534 + 5 = 65539, and less 65536 that leaves 3.
    lens.SetPosition(0xFFFE);
    unsigned char reply[16] = {};

    ASSERT_TRUE(
        rig.commands->SendCommandRawRead(0x85, LensRaw({0x44, 0x00, 0x05}).data(), reply, 16, -1));
    EXPECT_EQ(lens.Position(), 3) << "modulo 2^16";
    // The reply repeats the request byte 0xC0 at place 0 and gives position 3 as 00 03 at places 2
    // and 4. The odd places hold the filler 5A, so a reader that takes the wrong bytes is noticed.
    ASSERT_TRUE(rig.commands->SendCommandRawRead(0x85, LensRaw({0xC0}).data(), reply, 16, -1));
    EXPECT_EQ(SpacedHex(std::vector<unsigned char>(reply, reply + 16)),
              "C0 5A 00 5A 03 5A 00 5A 00 5A 00 5A 00 5A 00 5A");

    // Fails the next reply only. The exchange still counts, marked as failed, after the move and
    // the first position read.
    lens.FailReply(1);
    EXPECT_FALSE(rig.commands->SendCommandRawRead(0x85, LensRaw({0xC0}).data(), reply, 16, -1));
    const auto exchanges = lens.Exchanges();
    ASSERT_EQ(exchanges.size(), 3u);
    EXPECT_TRUE(exchanges[2].failed);

    ExpectViolation("every odd one 0");
    rig.commands->SendCommandRaw(0x85, LensRaw({0xC0}, 0x01).data());
    ExpectViolation("an unknown request: 77");
    rig.commands->SendCommandRaw(0x85, LensRaw({0x77}).data());
    ExpectViolation("an aperture step to");
    rig.commands->SendCommandRaw(0x85, LensRaw({0x07, 0x13, 0x7F}).data());
    EXPECT_EQ(lens.Exchanges().size(), 3u) << "refused requests are not exchanges";
}

TEST_F(SimFx2ControlModels, TheGainBlockAnswersItsScriptThenTheHeldBlockAndStoresWrites)
{
    Fx2CameraRig& rig = Start(VexaCameraType::CameraTypeSonySci);
    VexaSim::SimFx2GainModel& gain = *rig.Controller().Gain();
    VexaSim::SimFx2GainModel::Block first{};
    first[0] = 1;
    VexaSim::SimFx2GainModel::Block held{};
    held[1] = 0x58;
    // The scripted block is answered once and used up; from then on the held block is answered.
    // Byte 0 marks the first and byte 1 the second.
    gain.Hold(held);
    gain.Script({first});
    unsigned char answer[16] = {};

    ASSERT_TRUE(rig.devices->sci.Command(0x8D, nullptr, 0, answer, 16));
    EXPECT_EQ(answer[0], 1);
    ASSERT_TRUE(rig.devices->sci.Command(0x8D, nullptr, 0, answer, 16));
    EXPECT_EQ(answer[1], 0x58);
    EXPECT_EQ(gain.Requests(), 2);

    // Two zero bytes come first, then the sixteen of the block, so the last byte sent, write[17],
    // ends up at index 15 of the held block.
    std::vector<unsigned char> write(18, 0x33);
    write[0] = write[1] = 0;
    ASSERT_TRUE(rig.devices->sci.Command(0x8C, write.data(), 18, nullptr, 0));
    ASSERT_EQ(gain.Writes().size(), 1u);
    EXPECT_EQ(gain.Held()[15], 0x33);

    ExpectViolation("opcode 0x8C wants 00 00 and sixteen bytes");
    // With the second leading byte at 1 the write is refused, and the list of writes stays at one.
    write[1] = 1;
    rig.devices->sci.Command(0x8C, write.data(), 18, nullptr, 0);
    EXPECT_EQ(gain.Writes().size(), 1u);
}

TEST_F(SimFx2ControlModels, TheADCLatchesSixteenBitWordsAndRefusesOtherCounts)
{
    Fx2CameraRig& rig = Start(VexaCameraType::CameraTypeBrivo);
    VexaCore::FX2Device& pins = rig.devices->fx2;
    // Sends a word bit by bit, highest bit first. Pin 5 is set before pin 6 rises, so the bit is
    // steady when it is counted, and the rise of pin 2 at the end latches the word. Both lines are
    // pulled low first; without that their next rise would not be an edge.
    auto shift = [&](uint32_t word, int bits) {
        pins.SetBit(6, false);
        pins.SetBit(2, false);
        for (int n = bits - 1; n >= 0; --n) {
            pins.SetBit(5, (word >> n & 1) != 0);
            pins.SetBit(6, true);
            pins.SetBit(6, false);
        }
        pins.SetBit(2, true);
    };
    // The rig's SPI set-up raised pin 6 (a chip-select line) before any word: not counted.
    shift(0xBEEF, 16);
    // Fifteen leading zeros have to count as bits too, or this word would be latched as too short.
    shift(0x0001, 16);
    EXPECT_EQ(rig.Controller().Adc()->Words(), (std::vector<uint16_t>{0xBEEF, 0x0001}));

    // One bit too few and one too many are both refused, and neither word is added to the two
    // already stored.
    ExpectViolation("a word latched after 15 bits, not 16");
    shift(0x1234, 15);
    ExpectViolation("a word latched after 17 bits, not 16");
    shift(0x1234, 17);
    EXPECT_EQ(rig.Controller().Adc()->Words().size(), 2u);
}
