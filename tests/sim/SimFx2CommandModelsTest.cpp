/*
 * Puts commands to the simulated cooler and wheel and compares the raw replies as hex text. A test
 * starts a camera of one family, sets values or faults on the model, then sends commands through
 * that camera's own path; the helper Ask hides which path it is. Replies are checked together with
 * what the model recorded, so a wrong layout and a wrong state both show. Tests that provoke a
 * violation announce its text before the traffic that causes it.
 */
#include "sim/usb/SimFx2CoolerModel.h"
#include "sim/usb/SimFx2WheelModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/camera/Fx2CoolingFixture.h"
#include "support/common/HexText.h"

using namespace VexaTest;
using VexaCore::VexaCameraType;

namespace {

// The cooler and wheel models seen through the system's plainest paths: the command sender
// and reader (I2C and parallel families) or the "CMD" channel, bytes compared as they came.
class SimFx2CommandModels : public Fx2CoolingFixture
{
protected:
    // Sends a command without arguments and reads n reply bytes back.
    std::string Ask(int command, int n)
    {
        // The 0xEE filler makes a byte that was never written visible in the hex text, where a
        // zero could pass for a real reply.
        std::vector<unsigned char> reply(static_cast<size_t>(n), 0xEE);
        Fx2CameraRig& rig = Rig();
        // These two families send the command and fetch the reply in one exchange; the others need
        // a send followed by a separate read.
        if (rig.Type() == VexaCameraType::CameraTypeSciCam ||
            rig.Type() == VexaCameraType::CameraTypeSonySci) {
            if (!rig.devices->sci.Command(command, nullptr, 0, reply.data(), n))
                return "(failed)";
        } else {
            rig.sender->SendCommand(command);
            // A count other than n gives "(short)" instead of the partial bytes, so a test can
            // expect a missing and a cut reply in the same way.
            if (rig.reader->GetResponse(reply.data(), n) != static_cast<uint32_t>(n))
                return "(short)";
        }
        return SpacedHex(reply);
    }
};

}   // namespace

TEST_F(SimFx2CommandModels, EachFamilyAnswersInItsOwnReplyForm)
{
    struct Row
    {
        const char* name;
        VexaCameraType type;
        int command;
        int n;
        std::string reply;
    };
    // The same state is expected in several layouts: set point 0x234 reads "34 02" on Vym and Zelk
    // but "02 34" on SonySci, and the level 7 is one byte on Vym but a word on the other two.
    const Row rows[] = {
        {"Vym info: bytes", VexaCameraType::CameraTypeVym, 0x34, 3, "18 5A 03"},
        {"Vym status: set point little-endian", VexaCameraType::CameraTypeVym, 0x35, 4,
         "07 18 34 02"},
        {"Zelk info: little-endian words", VexaCameraType::CameraTypeZelk, 0x34, 6,
         "18 00 5A 00 03 00"},
        {"Zelk status", VexaCameraType::CameraTypeZelk, 0x35, 6, "07 00 18 00 34 02"},
        {"SciCam info: big-endian words", VexaCameraType::CameraTypeSciCam, 0x34, 6,
         "00 18 00 5A 00 03"},
        {"SonySci status with its unused word", VexaCameraType::CameraTypeSonySci, 0x35, 8,
         "00 07 00 18 02 34 00 00"},
        {"Zelk wheel", VexaCameraType::CameraTypeZelk, 0x87, 8, "05 00 00 00 01 00 01 00"},
        {"SonySci wheel", VexaCameraType::CameraTypeSonySci, 0x87, 8, "00 05 00 00 00 01 00 01"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        StartCamera(row.type);
        // The values differ from one another, so swapped fields would change the text. The info
        // reply gives the second limit, 0x5A, before the first, 3.
        cooler->SetFlags(0x18);
        cooler->SetLimits(3, 0x5A);
        cooler->SetLevel(7);
        cooler->SetSetPoint(0x234);
        EXPECT_EQ(Ask(row.command, row.n), row.reply);
    }
}

TEST_F(SimFx2CommandModels, FaultsSilenceShortenAndMisacknowledgeTheNextReplies)
{
    StartCamera(VexaCameraType::CameraTypeVym);
    // The count is used up by replies: two requests go unanswered and the third gets its byte.
    cooler->Silence(0x36, 2);
    EXPECT_EQ(Ask(0x36, 1), "(short)");
    EXPECT_EQ(Ask(0x36, 1), "(short)");
    EXPECT_EQ(Ask(0x36, 1), "01");
    // Shortening spoils one reply only; the same command then brings all three bytes.
    cooler->Shorten(0x34);
    EXPECT_EQ(Ask(0x34, 3), "(short)");
    EXPECT_EQ(Ask(0x34, 3), "10 FF 00");

    // The false acknowledgement changes what the sender hears, not what the cooler does: 9 comes
    // back, yet the level becomes 5. The next word is acknowledged with 1 again.
    cooler->Acknowledge(9);
    unsigned char ack[1] = {};
    Rig().sender->SendCommandWord(0x38, 0xFF05);
    ASSERT_EQ(Rig().reader->GetResponse(ack, 1), 1u);
    EXPECT_EQ(ack[0], 9);
    EXPECT_EQ(cooler->Level(), 5);   // 0xFF00 | n is a power level
    Rig().sender->SendCommandWord(0x38, 0x0123);
    ASSERT_EQ(Rig().reader->GetResponse(ack, 1), 1u);
    EXPECT_EQ(ack[0], 1);
    EXPECT_EQ(cooler->SetPoint(), 0x0123);
    EXPECT_EQ(cooler->SetWords(), std::vector<int>({0xFF05, 0x0123}));
}

TEST_F(SimFx2CommandModels, ATakenMoveStaysMovingForItsReadsAndAnOutOfRangeOneIsRefused)
{
    StartCamera(VexaCameraType::CameraTypeZelk);
    // The reply words are 5, a moving flag, the position and the target. Two reads show moving 1
    // at position 1 with target 4; the third shows moving 0 at position 4.
    wheel->SetMovingReads(2);
    unsigned char answer[2] = {};
    ASSERT_TRUE(Rig().commands->SendCommandWordRead(0x88, 4, answer, 2, -1));
    EXPECT_EQ(SpacedHex({answer[0], answer[1]}), "01 00");
    EXPECT_EQ(Ask(0x87, 8), "05 00 01 00 01 00 04 00");
    EXPECT_EQ(Ask(0x87, 8), "05 00 01 00 01 00 04 00");
    EXPECT_EQ(Ask(0x87, 8), "05 00 00 00 04 00 04 00");
    // 0 and 6 lie just outside places 1 to 5. The answer is 0 and the target stays 4, but both
    // requests still appear in Moves.
    for (int outside : {0, 6}) {
        ASSERT_TRUE(Rig().commands->SendCommandWordRead(0x88, outside, answer, 2, -1));
        EXPECT_EQ(SpacedHex({answer[0], answer[1]}), "00 00");
    }
    EXPECT_EQ(wheel->Moves(), std::vector<int>({4, 0, 6}));
    EXPECT_EQ(wheel->Current().target, 4);
}

TEST_F(SimFx2CommandModels, MalformedCoolerCommandsAreViolations)
{
    StartCamera(VexaCameraType::CameraTypeVym);
    ExpectViolation("I2C 37 [56 79 6D 37 01 00] at");   // a word where the sensor is a byte
    Rig().sender->SendCommandWord(0x37, 1);
    unsigned char reply[3] = {};
    Rig().reader->GetResponse(reply, 3);

    ExpectViolation("heater set byte 7 is not 0");
    // '<' is 0x3C, the command after the prefix. Counted from zero, byte 7 holds 4, which breaks
    // the rule that it be 0.
    const unsigned char set[] = {'V', 'y', 'm', '<', 1, 2, 3, 4, 5};
    Rig().devices->i2c.WriteBytes(0x40, sizeof set, set, 1000);
}

TEST_F(SimFx2CommandModels, OnlyTheFamiliesWithAWheelOrCoolerAnswerThem)
{
    StartCamera(VexaCameraType::CameraTypeVym);
    EXPECT_EQ(Ask(0x87, 8), "(short)");   // no wheel on a Vym camera
    StartCamera(VexaCameraType::CameraTypeBrivo);
    EXPECT_EQ(Ask(0x34, 3), "(short)");   // nor a cooler on a Brivo one
}
