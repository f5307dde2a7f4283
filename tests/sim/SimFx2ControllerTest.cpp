/*
 * Checks how the simulated FX2 controller recognises, records and answers camera commands. A rig
 * is started for one family, frames go out through the real senders and devices, and the
 * controller's records, the bridge's records and the bytes on the bus are compared. Responders are
 * registered per transport and opcode, and their replies wait on the bus until they are read, so a
 * test that sends without reading leaves bytes behind. Frames in a foreign form must raise a
 * violation, announced before the rig starts, and must not be recorded as commands.
 */
#include "sim/usb/SimFx2Controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device/fx2/CommandSenderFactory.h"
#include "support/camera/Fx2CameraFixture.h"

using namespace VexaTest;
using VexaCore::VexaCameraType;
using VexaSim::SimFx2CameraCommand;
using VexaSim::SimFx2Transport;

namespace {

// The families every rig can be started for; a new one added here is covered by the start-up test.
const VexaCameraType AllFamilies[] = {
    VexaCameraType::CameraTypeVym,     VexaCameraType::CameraTypeZelk,
    VexaCameraType::CameraTypeBrivo,   VexaCameraType::CameraTypeSciCam,
    VexaCameraType::CameraTypeSonySci,
};

// Turns a camera type into its family's name, so that a failure trace reads as text instead of a
// number.
const char* NameOf(VexaCameraType type)
{
    return VexaSim::SimFx2Controller::Name(Fx2CameraRig::FamilyOf(type));
}

}   // namespace

class SimFx2Controller : public Fx2CameraFixture
{};

TEST_F(SimFx2Controller, EachFamilysRigComesUpReadyWithNothingLeftOver)
{
    for (VexaCameraType type : AllFamilies) {
        SCOPED_TRACE(NameOf(type));
        Fx2CameraRig& rig = Start(type);
        EXPECT_TRUE(rig.Ready()) << rig.Problem();
        // Nothing may be waiting on the bus after start-up, since a stray byte would be taken for
        // the reply to a test's first command.
        EXPECT_EQ(rig.Leftovers(), std::vector<std::string>{});
        EXPECT_EQ(rig.Controller().Commands().size(), 0u);
        EXPECT_EQ(rig.Bridge().Commands().size(), 0u) << "the set-up traffic is forgotten";
        EXPECT_EQ(rig.Controller().Kv() != nullptr, type == VexaCameraType::CameraTypeBrivo);
    }
}

TEST_F(SimFx2Controller, EachCommandIsRecordedWithTheBridgeCommandThatCarriedIt)
{
    Fx2CameraRig& rig = Start(VexaCameraType::CameraTypeVym);
    // This pin change is a bridge command but not a camera command. It takes place 0 in the
    // bridge's list, so the camera command that follows must report place 1.
    ASSERT_TRUE(rig.devices->fx2.SetBit(6, false));
    ASSERT_TRUE(rig.sender->SendCommandByte(0x11, 7));

    const auto commands = rig.Controller().Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].transport, SimFx2Transport::I2C);
    EXPECT_EQ(commands[0].command, 0x11);
    EXPECT_EQ(commands[0].arguments, (std::vector<uint8_t>{7}));
    EXPECT_EQ(commands[0].place, 1);
    EXPECT_EQ(rig.Bridge().Commands().at(1).command, 4) << "an I2C transfer";
    EXPECT_EQ(rig.CommandNames(), std::vector<std::string>{"I2C 11"});
}

TEST_F(SimFx2Controller, AFrameOutsideTheFamilysProtocolIsAViolation)
{
    struct Row
    {
        const char* name;
        VexaCameraType camera;
        VexaCameraType sender;   // whose frames are sent
        const char* violation;
    };
    // Each row pairs a camera with a sender of another family. The first two go wrong by their
    // prefix, the last two by the bus they use.
    const Row rows[] = {
        {"Vym frames on a SonySci camera", VexaCameraType::CameraTypeSonySci,
         VexaCameraType::CameraTypeVym, "without the prefix 43 4D 44"},
        {"prefix-less frames on a Vym camera", VexaCameraType::CameraTypeVym,
         VexaCameraType::CameraTypeBrivo, "without the prefix 56 79 6D"},
        {"I2C frames on a Zelk camera", VexaCameraType::CameraTypeZelk,
         VexaCameraType::CameraTypeVym, "a command-port write on I2C"},
        {"parallel frames on a SciCam camera", VexaCameraType::CameraTypeSciCam,
         VexaCameraType::CameraTypeZelk, "a command frame on the parallel bus"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ExpectViolation(row.violation);
        Fx2CameraRig& rig = Start(row.camera);
        // Builds the other family's sender on this rig's devices, so its frames reach this camera.
        // The test owns the sender and frees it at the end of each pass.
        std::unique_ptr<VexaCore::ICommandSender> foreign(VexaCore::CommandSenderFactory::Create(
            &rig.usbError, &rig.devices->i2c, &rig.devices->par, &rig.devices->fx2, row.sender));
        // Only the row with parallel frames sets up the parallel port, and it does so before its
        // sender writes there.
        if (row.sender == VexaCameraType::CameraTypeZelk) {
            ASSERT_TRUE(rig.devices->par.Init(9));
        }
        foreign->SendCommand(4);
        // A frame that breaks the protocol leaves no trace in the command list, whichever rule it
        // broke.
        EXPECT_EQ(rig.Controller().Commands().size(), 0u);
    }
}

TEST_F(SimFx2Controller, AZelkFrameMustStartWithItsPrefixAndCommandWord)
{
    ExpectViolation("not 43 00 4D 00 44 00, command, 00");
    Fx2CameraRig& rig = Start(VexaCameraType::CameraTypeZelk);
    // The frame is right up to its last byte: the command 0x06 must be followed by 00, not 01. The
    // 4 given to Out counts 16-bit words, which makes eight bytes.
    const unsigned char frame[8] = {0x43, 0x00, 0x4D, 0x00, 0x44, 0x00, 0x06, 0x01};
    ASSERT_TRUE(rig.devices->par.Out(frame, 4, true));
    EXPECT_EQ(rig.Controller().Commands().size(), 0u);
}

TEST_F(SimFx2Controller, ARespondersReplyReachesTheSystemsReaderInTheFamilysForm)
{
    // An odd number of bytes, so that the half-filled last word of the packed form is tested as
    // well.
    const std::vector<uint8_t> reply = {0x31, 0x32, 0x33};
    for (VexaCameraType type : {VexaCameraType::CameraTypeVym, VexaCameraType::CameraTypeZelk,
                                VexaCameraType::CameraTypeBrivo}) {
        SCOPED_TRACE(NameOf(type));
        const bool zelk = type == VexaCameraType::CameraTypeZelk;
        const SimFx2Transport transport = zelk ? SimFx2Transport::Parallel : SimFx2Transport::I2C;
        Fx2CameraRig& rig = Start(type);
        std::vector<SimFx2CameraCommand> asked;
        // The responder keeps each command it gets, which later shows that it ran once for the raw
        // read and once for the system's reader.
        rig.Controller().Respond(transport, 0x3E, [&](const SimFx2CameraCommand& command) {
            asked.push_back(command);
            return reply;
        });

        // The words on the bus, as the bridge delivers them.
        ASSERT_TRUE(rig.sender->SendCommand(0x3E));
        // Zelk packs two reply bytes into a word, so three bytes take two words and the last is
        // padded with 0. The other two families put one byte in each word with A5 beside it, so
        // they take three.
        const unsigned words = zelk ? 2 : 3;
        unsigned char raw[6] = {};
        ASSERT_TRUE(rig.devices->par.In(raw, words));
        if (zelk) {
            EXPECT_EQ(std::vector<uint8_t>(raw, raw + 4),
                      (std::vector<uint8_t>{0x31, 0x32, 0x33, 0}));
        } else {
            EXPECT_EQ(std::vector<uint8_t>(raw, raw + 6),
                      (std::vector<uint8_t>{0x31, 0xA5, 0x32, 0xA5, 0x33, 0xA5}));
        }

        // And through the system's reader.
        unsigned char answer[3] = {};
        ASSERT_TRUE(rig.commands->SendCommandRead(0x3E, answer, 3, -1));
        EXPECT_EQ(std::vector<uint8_t>(answer, answer + 3), reply);
        EXPECT_EQ(asked.size(), 2u);
        // Both replies were read in full, so the queue must be empty again.
        EXPECT_EQ(rig.Leftovers(), std::vector<std::string>{});
    }
}

TEST_F(SimFx2Controller, ATestsResponderWinsOverAModelsUntilItIsCleared)
{
    Fx2CameraRig& rig = Start(VexaCameraType::CameraTypeVym);
    VexaSim::SimFx2Controller& controller = rig.Controller();
    // Serve sets the answer a model would give and Respond the one a test gives. With both in
    // place for the same opcode the test's 0x54 is heard, and clearing it brings back the model's
    // 0x4D, not silence.
    controller.Serve(SimFx2Transport::I2C, 0x20,
                     [](const SimFx2CameraCommand&) { return std::vector<uint8_t>{0x4D}; });
    controller.Respond(SimFx2Transport::I2C, 0x20,
                       [](const SimFx2CameraCommand&) { return std::vector<uint8_t>{0x54}; });
    unsigned char answer = 0;

    ASSERT_TRUE(rig.commands->SendCommandRead(0x20, &answer, 1, -1));
    EXPECT_EQ(answer, 0x54);
    controller.ClearResponder(SimFx2Transport::I2C, 0x20);
    ASSERT_TRUE(rig.commands->SendCommandRead(0x20, &answer, 1, -1));
    EXPECT_EQ(answer, 0x4D);
}

TEST_F(SimFx2Controller, RepliesNobodyReadAreLeftOver)
{
    // One reply byte fills a whole 16-bit word on the bus in this family, so two bytes are left
    // over.
    ExpectViolation("2 reply bytes queued on the parallel bus and never read");
    Fx2CameraRig& rig = Start(VexaCameraType::CameraTypeVym);
    rig.Controller().Respond(SimFx2Transport::I2C, 0x3E,
                             [](const SimFx2CameraCommand&) { return std::vector<uint8_t>{0x01}; });
    // Sent without a read on purpose, so that the reply stays queued.
    ASSERT_TRUE(rig.sender->SendCommand(0x3E));
    EXPECT_EQ(rig.Leftovers().size(), 1u);
}

TEST_F(SimFx2Controller, TheCmdChannelAnswersInTheFrameAndTakesRawTransactions)
{
    Fx2CameraRig& rig = Start(VexaCameraType::CameraTypeSonySci);
    // Opcode 0x91 is declared to have no arguments. The two zero bytes sent to clock the answer in
    // are therefore left out of the responder's frame, though the full transaction listed at the
    // end shows them.
    rig.Controller().LearnOpcode(0x91, 0);
    rig.Controller().Respond(SimFx2Transport::Spi, 0x91, [](const SimFx2CameraCommand& c) {
        EXPECT_EQ(c.frame, (std::vector<uint8_t>{0x43, 0x4D, 0x44, 0x91}));
        return std::vector<uint8_t>{0x01, 0x2C};
    });
    unsigned char answer[2] = {};
    ASSERT_TRUE(rig.devices->sci.Command(0x91, nullptr, 0, answer, 2));
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + 2), (std::vector<uint8_t>{0x01, 0x2C}));

    // These bytes lack the 43 4D 44 prefix, so they are recorded as raw and answered with zeros.
    // The input starts at FF to prove that the zeros were really written.
    const unsigned char raw[2] = {0x00, 0x11};
    unsigned char in[2] = {0xFF, 0xFF};
    ASSERT_TRUE(rig.devices->spi.Transfer(raw, in, 2));
    EXPECT_EQ(std::vector<uint8_t>(in, in + 2), (std::vector<uint8_t>{0x00, 0x00}));

    EXPECT_EQ(rig.CommandNames(), (std::vector<std::string>{"SPI 91", "SPI raw"}));
    EXPECT_EQ(rig.Frames(), (std::vector<std::string>{"43 4D 44 91 00 00", "00 11"}));
}

TEST_F(SimFx2Controller, TheBrivoRegisterPortTakesTwoByteWritesOnly)
{
    ExpectViolation("Brivo register transaction of 3 bytes");
    Fx2CameraRig& rig = Start(VexaCameraType::CameraTypeBrivo);
    // The register number becomes the command, and the value is recorded low byte first: 0xABC as
    // BC 0A.
    ASSERT_TRUE(rig.devices->kv.SPIWrite(5, 0xABC));
    const unsigned char three[3] = {1, 2, 3};
    // The result is not checked here; the violation and the single recorded command below show
    // that these three bytes were refused.
    rig.devices->spi.Transfer(three, nullptr, 3);

    const auto commands = rig.Controller().Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].command, 5);
    EXPECT_EQ(commands[0].arguments, (std::vector<uint8_t>{0xBC, 0x0A}));
    // Reads the register while holding the board's lock.
    EXPECT_EQ(rig.Board().Locked([&] { return rig.Controller().Kv()->Value(5); }), 0xABC);
}
