/*
 * Checks EEPROM access over USB control requests against a simulated camera. A read sends the
 * address and length with request 0x95 and then fetches a status byte and the data with 0x94. A
 * write sends a header and the data with 0x93 and then asks for its status with 0x92. The tests
 * compare the requests, the simulated memory and the log lines, and provoke failures at the
 * separate steps. The fixture makes a new EEPDevice2FX3 for each test, and a last test covers the
 * empty variant.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "device/eeprom/EEPDevice2Empty.h"
#include "device/eeprom/EEPDevice2FX3.h"
#include "support/usb/SimFx3DeviceFixture.h"

using namespace VexaCore;
using VexaSim::SimFx3Camera;
using VexaTest::WireBytes;

namespace {

class EEPDevice2FX3Test : public VexaTest::SimFx3DeviceFixture
{
protected:
    void SetUp() override
    {
        SimFx3DeviceFixture::SetUp();
        eeprom = std::make_unique<EEPDevice2FX3>(fx3.get());
        // Construction itself reads ten bytes and logs them, so both records are cleared to leave
        // just what the test causes.
        Camera().ClearControls();
        log.Clear();
    }
    void TearDown() override
    {
        // The object was given a raw pointer to fx3, so it goes first, before the base class takes
        // the device down.
        eeprom.reset();
        SimFx3DeviceFixture::TearDown();
    }

    std::unique_ptr<EEPDevice2FX3> eeprom;
};

// Neighbouring bytes differ by 3, so a shifted or missing byte shows up. Values wrap at 256:
// Pattern(97, 1) ends with 1 + 3 * 96 = 289, stored as 33.
WireBytes Pattern(int length, int start)
{
    WireBytes bytes(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(start + 3 * i);
    return bytes;
}

} // namespace

TEST_F(EEPDevice2FX3Test, AReadSetsUpThenFetchesStatusAndData)
{
    Camera().SetEeprom(0x1234, Pattern(20, 7));
    WireBytes buffer(20, 0);
    ASSERT_TRUE(eeprom->ReadEEPROM(0x1234, 20, buffer.data()));
    EXPECT_EQ(buffer, Pattern(20, 7));

    std::vector<SimFx3Camera::ControlRecord> controls = Camera().Controls();
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].request, 0x95);
    // In USB terms 0x40 is a vendor request from host to device and 0xC0 one from device to host.
    EXPECT_EQ(controls[0].requestType, 0x40);
    // Address and length are 16-bit values with the low byte first: 0x1234 becomes 0x34, 0x12 and
    // 20 becomes 20, 0.
    EXPECT_EQ(controls[0].data, (WireBytes{0x34, 0x12, 20, 0}));
    EXPECT_EQ(controls[1].request, 0x94);
    EXPECT_EQ(controls[1].requestType, 0xC0);
    // One status byte comes before the 20 data bytes.
    EXPECT_EQ(controls[1].length, 21);
    EXPECT_TRUE(eeprom->CanInteractWithEEPROM());
}

TEST_F(EEPDevice2FX3Test, AFailedReadLeavesTheBufferUntouched)
{
    struct Row
    {
        const char* name;
        std::function<void(SimFx3Camera&)> fault;
    };
    const Row rows[] = {
        {"status 1", [](SimFx3Camera& c) { c.SetEepromReadStatus(1); }},
        {"status 0xFF", [](SimFx3Camera& c) { c.SetEepromReadStatus(0xFF); }},
        {"short answer", [](SimFx3Camera& c) { c.SetEepromAnswerLimit(5); }},
        {"set-up fails", [](SimFx3Camera& c) { c.FailRequest(0x95, LIBUSB_ERROR_PIPE); }},
        {"data fails", [](SimFx3Camera& c) { c.FailRequest(0x94, LIBUSB_ERROR_TIMEOUT); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Undoes what an earlier row set, so that each row meets its own fault.
        Camera().SetEepromReadStatus(0);
        Camera().SetEepromAnswerLimit(-1);
        row.fault(Camera());
        // The filler shows any byte written before the failure was noticed, for example from the
        // short answer of 5 bytes.
        WireBytes buffer(10, 0xEE);
        EXPECT_FALSE(eeprom->ReadEEPROM(0, 10, buffer.data()));
        EXPECT_EQ(buffer, WireBytes(10, 0xEE));
    }
}

TEST_F(EEPDevice2FX3Test, TheTransferBufferBoundsEachRequest)
{
    WireBytes buffer(200, 0);
    EXPECT_TRUE(eeprom->ReadEEPROM(100, 100, buffer.data()));
    // Checked before .back(): a wrong request code must fail the test, not crash the binary.
    const auto reads = Camera().Controls(0x94);
    ASSERT_FALSE(reads.empty());
    // A read of 100 bytes plus 1 status byte gives 101, the same total as the 97 data bytes plus 4
    // header bytes of the write below. One byte more is refused.
    EXPECT_EQ(reads.back().length, 101);
    EXPECT_TRUE(eeprom->WriteEEPROM(100, 97, Pattern(97, 1).data()));
    const auto writes = Camera().Controls(0x93);
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back().length, 101);
    EXPECT_EQ(Camera().Eeprom(100, 97), Pattern(97, 1));

    // Cleared so that the empty list below proves that the refusal came before any request was
    // sent.
    Camera().ClearControls();
    EXPECT_FALSE(eeprom->ReadEEPROM(100, 101, buffer.data()));
    EXPECT_FALSE(eeprom->WriteEEPROM(100, 98, buffer.data()));
    EXPECT_TRUE(Camera().Controls().empty());
}

TEST_F(EEPDevice2FX3Test, HostRangesOutsideTheMemoryAreRefusedWithoutTraffic)
{
    struct Row
    {
        int address;
        int length;
    };
    // The memory ends at 65536, so 65530 + 10 is too far, and 70000 is refused even with length 0.
    // Cut to 16 bits, -65536 would become address 0, so the check must use the full int.
    const Row rows[] = {{0, -1}, {-1, 4}, {65536, 1}, {65530, 10}, {70000, 0}, {-65536, 8}};
    WireBytes buffer(16, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.address) + " + " + std::to_string(row.length));
        EXPECT_FALSE(eeprom->ReadEEPROM(row.address, row.length, buffer.data()));
        EXPECT_FALSE(eeprom->WriteEEPROM(row.address, row.length, buffer.data()));
    }
    EXPECT_TRUE(Camera().Controls().empty());
    EXPECT_TRUE(Camera().EepromWrites().empty());

    // The last bytes of the memory are still reachable.
    EXPECT_TRUE(eeprom->WriteEEPROM(65530, 6, Pattern(6, 9).data()));
    EXPECT_TRUE(eeprom->ReadEEPROM(65530, 6, buffer.data()));
    EXPECT_EQ(WireBytes(buffer.begin(), buffer.begin() + 6), Pattern(6, 9));
}

TEST_F(EEPDevice2FX3Test, AWriteReportsItsStatus)
{
    struct Row
    {
        const char* name;
        std::function<void(SimFx3Camera&)> setup;
        bool result;
        std::vector<std::string> lines;
    };
    // The logged number tells the failures apart: -2 when the write request fails, whatever the
    // libusb code, and -1 when the status cannot be read. Otherwise it is the camera's own status,
    // where 0 alone means success.
    const Row rows[] = {
        {"success", [](SimFx3Camera&) {}, true, {"WriteEEPROM 0"}},
        {"the write fails",
         [](SimFx3Camera& c) { c.FailRequest(0x93, LIBUSB_ERROR_PIPE); }, false,
         {"WriteEEPROM -2"}},
        {"its status cannot be read",
         [](SimFx3Camera& c) {
             c.OnAnswer(0x821, [](uint16_t, WireBytes&) { return LIBUSB_ERROR_PIPE; });
         },
         false, {"GetValue 821 Failed", "WriteEEPROM -1"}},
        {"the camera reports 5", [](SimFx3Camera& c) { c.SetWriteStatus(5); }, false,
         {"WriteEEPROM 5"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        log.Clear();
        // The status and the answer hook stay in the camera, so they are put back before the next
        // row.
        Camera().SetWriteStatus(0);
        Camera().OnAnswer(0x821, nullptr);
        row.setup(Camera());
        EXPECT_EQ(eeprom->WriteEEPROM(8, 3, Pattern(3, 40).data()), row.result);
        EXPECT_EQ(log.Lines(), row.lines);
    }
    std::vector<SimFx3Camera::ControlRecord> writes = Camera().Controls(0x93);
    ASSERT_FALSE(writes.empty());
    // Address 8 and length 3, both with the low byte first, followed by Pattern(3, 40).
    EXPECT_EQ(writes[0].data, (WireBytes{8, 0, 3, 0, 40, 43, 46}));
    // A failed write asks for no status.
    EXPECT_EQ(Camera().Controls(0x92).size(), 3u);
}

TEST_F(EEPDevice2FX3Test, ConstructionLogsTheFirstTenBytes)
{
    // Eleven bytes are stored, so 0x66 would show up in the log if construction read past the
    // tenth.
    Camera().SetEeprom(0, {0x01, 0xAB, 0x00, 0x10, 0xFF, 0x02, 0x03, 0x04, 0x05, 0x7F, 0x66});
    struct Row
    {
        const char* name;
        std::function<void(SimFx3Camera&)> setup;
        std::vector<std::string> lines;
    };
    // A failed read is logged like a good one, as ten zeros from a buffer that stayed empty.
    const std::vector<std::string> zeros(10, "0 ");
    const Row rows[] = {
        {"read", [](SimFx3Camera&) {},
         {"1 ", "AB ", "0 ", "10 ", "FF ", "2 ", "3 ", "4 ", "5 ", "7F "}},
        {"status 2", [](SimFx3Camera& c) { c.SetEepromReadStatus(2); }, zeros},
        {"read fails", [](SimFx3Camera& c) { c.FailRequest(0x94, LIBUSB_ERROR_PIPE); }, zeros},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.setup(Camera());
        Camera().ClearControls();
        log.Clear();
        EEPDevice2FX3 fresh(fx3.get());
        std::vector<std::string> expected = row.lines;
        // An empty line closes the dump, also after a failed read.
        expected.push_back("");
        EXPECT_EQ(log.Lines(), expected);
        std::vector<SimFx3Camera::ControlRecord> controls = Camera().Controls();
        ASSERT_EQ(controls.size(), 2u);
        EXPECT_EQ(controls[0].data, (WireBytes{0, 0, 10, 0}));
        // Ten data bytes and the status byte.
        EXPECT_EQ(controls[1].length, 11);
    }
}

TEST(EEPDevice2Empty, AnswersFalseToEverything)
{
    unsigned char byte = 0;
    // App is a shared object that is used without any camera behind it.
    EXPECT_FALSE(EEPDevice2Empty::App.CanInteractWithEEPROM());
    EXPECT_FALSE(EEPDevice2Empty::App.ReadEEPROM(0, 1, &byte));
    EXPECT_FALSE(EEPDevice2Empty::App.WriteEEPROM(0, 1, &byte));
}
