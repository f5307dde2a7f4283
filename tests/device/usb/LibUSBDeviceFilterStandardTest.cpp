/*
 * Checks which vendor and product pairs LibUSBDeviceFilterStandard lets through, and the type and
 * name it gives them. Ask makes one query into outputs filled beforehand, so that one the filter
 * leaves untouched shows up. MakerRows and CypressRows hold the products allowed without a switch;
 * they are first compared one by one, then a sweep over 65536 products counts that nothing else is
 * let in. The two FX3DebugSettings switches are shared by the process, so tests set them through a
 * Switches object on the stack.
 */
#include "device/usb/LibUSBDeviceFilterStandard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "device/usb/FX3DebugSettings.h"
#include "device/usb/VexaUSBVendorID.h"

using namespace VexaCore;

namespace {

constexpr int Cypress = 0x04B4;
constexpr int Ztex = 0x221A;

// The two process-wide switches for one scope.
class Switches
{
public:
    Switches(bool ztex, bool cypressExamples)
    {
        FX3DebugSettings::AllowZTexID = ztex;
        FX3DebugSettings::AllowCypressExamples = cypressExamples;
    }
    // Resets both to false, not to the values found on entry, so a Switches nested in another
    // would turn the outer one's settings off.
    ~Switches()
    {
        FX3DebugSettings::AllowZTexID = false;
        FX3DebugSettings::AllowCypressExamples = false;
    }
};

struct Answer
{
    bool allowed;
    VexaUSBDeviceType type;
    std::string name;
};

// The name is copied with a bounded length, so a filter that wrote no terminator yields a
// 100-character name instead of a read past the buffer.
Answer Ask(const LibUSBDeviceFilterStandard& filter, int vendor, int product)
{
    char name[100];
    std::memset(name, 'x', sizeof name);   // a refusal must leave it empty
    // A refusal has to overwrite this with USBDeviceTypeUnknown; leaving the type alone would fail
    // the refused rows.
    VexaUSBDeviceType type = USBDeviceTypeFX3;
    bool allowed = filter.IsAllowed(vendor, product, name, &type);
    return {allowed, type, std::string(name, strnlen(name, sizeof name))};
}

using Rows = std::vector<std::pair<int, VexaUSBDeviceType>>;

// Allowed under the maker's vendor id with the switches and the test camera flag off: 13 FX3, 4
// Vym, 36 Zelk, 6 Brivo, 1 SciCam and 3 SonySci, 63 together. A product added here changes the
// totals in the tests below.
Rows MakerRows()
{
    Rows rows;
    for (int product = 0xDFC0; product <= 0xDFCC; ++product)
        rows.emplace_back(product, USBDeviceTypeFX3);
    for (int product : {0x1F2A, 0xDF2A, 0xDF28, 0xDFA8})
        rows.emplace_back(product, USBDeviceTypeVym);
    for (int product : {0x1F29, 0xDF29, 0x1F2B, 0xDF2B, 0x1F32, 0xDF32, 0x1F37, 0xDF37, 0x1F38,
                        0xDF38, 0x1F39, 0xDF39, 0x1F40, 0xDF40, 0x8613, 0xDF01, 0xDF2C, 0xDF2D,
                        0xDF30, 0xDF31, 0xDF33, 0xDF34, 0xDF35, 0xDF36, 0xDF3A, 0xDF3C, 0xDF3D,
                        0xDF3E, 0xDF50, 0xDFAC, 0xDFB0, 0xDFB3, 0xDFB4, 0xDFB5, 0xDFB6, 0xDFB8})
        rows.emplace_back(product, USBDeviceTypeZelk);
    for (int product : {0x1F2F, 0xDF2F, 0xDF2E, 0xDFAB, 0xDFAD, 0xDFAE})
        rows.emplace_back(product, USBDeviceTypeBrivo);
    rows.emplace_back(0xDFB7, USBDeviceTypeSciCam);
    for (int product : {0xDF3B, 0xDF3F, 0xDFBB})
        rows.emplace_back(product, USBDeviceTypeSonySci);
    return rows;
}

// A subset of MakerRows with the same types. 0xDFA8, for example, is Vym under the maker's id and
// refused under this one.
Rows CypressRows()
{
    Rows rows;
    for (int product : {0x1F29, 0xDF29, 0x1F2B, 0xDF2B, 0x1F32, 0xDF32, 0x1F37, 0xDF37, 0x1F38,
                        0xDF38, 0x1F39, 0xDF39, 0x1F40, 0xDF40, 0x8613, 0xDF2C, 0xDF2D, 0xDF30,
                        0xDF31})
        rows.emplace_back(product, USBDeviceTypeZelk);
    for (int product : {0x1F2A, 0xDF2A, 0xDF28})
        rows.emplace_back(product, USBDeviceTypeVym);
    for (int product : {0x1F2F, 0xDF2F, 0xDF2E})
        rows.emplace_back(product, USBDeviceTypeBrivo);
    return rows;
}

TEST(LibUSBDeviceFilterStandard, EveryProductOfBothSwitchesHasItsTypeAndAName)
{
    LibUSBDeviceFilterStandard filter;
    ASSERT_EQ(MakerRows().size(), 63u);
    ASSERT_EQ(CypressRows().size(), 25u);
    for (auto [vendor, rows] : {std::pair{VexaUSBVendorID, MakerRows()}, {Cypress, CypressRows()}}) {
        for (auto [product, type] : rows) {
            SCOPED_TRACE(testing::Message() << std::hex << vendor << ":" << product);
            Answer answer = Ask(filter, vendor, product);
            EXPECT_TRUE(answer.allowed);
            EXPECT_EQ(answer.type, type);
            EXPECT_FALSE(answer.name.empty());
        }
    }
}

TEST(LibUSBDeviceFilterStandard, SwitchesFlagAndVendorEdges)
{
    struct Row
    {
        int vendor;
        int product;
        bool ztex;
        bool cypressExamples;
        bool testCamera;
        bool allowed;
        VexaUSBDeviceType type;
    };
    // 0xDFCD is one past the FX3 range, and 0x0101 one past the product allowed for Ztex. 0x6666
    // needs both the flag and the maker's vendor id, and 0x1234 stays refused with everything
    // switched on.
    const std::vector<Row> rows = {
        {Cypress, 0x00F1, false, true, false, true, USBDeviceTypeFX3},
        {Cypress, 0x00F1, false, false, false, false, USBDeviceTypeUnknown},
        {Cypress, 0x00F3, false, true, false, true, USBDeviceTypeFX3},
        {Cypress, 0x00F3, false, false, false, false, USBDeviceTypeUnknown},
        {Ztex, 0x0100, true, false, false, true, USBDeviceTypeFX3},
        {Ztex, 0x0100, false, false, false, false, USBDeviceTypeUnknown},
        {Ztex, 0x0101, true, false, false, false, USBDeviceTypeUnknown},
        {VexaUSBVendorID, 0x6666, false, false, true, true, USBDeviceTypeTestCamera},
        {VexaUSBVendorID, 0x6666, false, false, false, false, USBDeviceTypeUnknown},
        {Cypress, 0x6666, false, false, true, false, USBDeviceTypeUnknown},
        {VexaUSBVendorID, 0xDF2F, false, false, false, true, USBDeviceTypeBrivo},
        {Cypress, 0xDF2F, false, false, false, true, USBDeviceTypeBrivo},
        {VexaUSBVendorID, 0xDFA8, false, false, false, true, USBDeviceTypeVym},
        {Cypress, 0xDFA8, false, false, false, false, USBDeviceTypeUnknown},
        {VexaUSBVendorID, 0xDFC0, true, true, true, true, USBDeviceTypeFX3},
        {VexaUSBVendorID, 0xDFCD, false, false, false, false, USBDeviceTypeUnknown},
        {VexaUSBVendorID, 0x00F1, false, true, false, false, USBDeviceTypeUnknown},
        {0x1234, 0xDF29, true, true, true, false, USBDeviceTypeUnknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.vendor << ":" << row.product << " "
                                        << row.ztex << row.cypressExamples << row.testCamera);
        // Set before the query and reset at the end of the pass, so one row's switches can't reach
        // the next.
        Switches switches(row.ztex, row.cypressExamples);
        LibUSBDeviceFilterStandard filter;
        filter.SetAllowTestCamera(row.testCamera);
        Answer answer = Ask(filter, row.vendor, row.product);
        EXPECT_EQ(answer.allowed, row.allowed);
        EXPECT_EQ(answer.type, row.type);
        EXPECT_EQ(answer.name.empty(), !row.allowed);
    }

    LibUSBDeviceFilterStandard filter;
    EXPECT_EQ(Ask(filter, VexaUSBVendorID, 0xDF2F).name, Ask(filter, Cypress, 0xDF2F).name);
}

TEST(LibUSBDeviceFilterStandard, ASweepOfEveryProductAllowsExactlyTheTable)
{
    // Counts the allowed products over the whole 16-bit range for one setting. Since the first
    // test shows each table row allowed, a count equal to the table's size leaves no room for a
    // product outside it.
    auto count = [](int vendor, bool ztex, bool cypressExamples, bool testCamera) {
        Switches switches(ztex, cypressExamples);
        LibUSBDeviceFilterStandard filter;
        filter.SetAllowTestCamera(testCamera);
        int allowed = 0;
        for (int product = 0; product <= 0xFFFF; ++product)
            allowed += Ask(filter, vendor, product).allowed ? 1 : 0;
        return allowed;
    };
    // The table's 25, then 27 once the switch adds 0x00F1 and 0x00F3; for the maker 63, then 64
    // once the flag adds 0x6666.
    EXPECT_EQ(count(Cypress, false, false, false), 25);
    EXPECT_EQ(count(Cypress, false, true, false), 27);
    EXPECT_EQ(count(VexaUSBVendorID, false, false, false), 63);
    EXPECT_EQ(count(VexaUSBVendorID, false, false, true), 64);
    EXPECT_EQ(count(Ztex, false, false, false), 0);
    EXPECT_EQ(count(Ztex, true, false, false), 1);
    EXPECT_EQ(count(0x0000, true, true, true), 0);
    EXPECT_EQ(count(0x1234, true, true, true), 0);
}

TEST(LibUSBDeviceFilterStandard, OneNamePerModel)
{
    // A model is a product, its 0x1Fxx / 0xDFxx twin and the same product under either
    // vendor; each model has one name, distinct from every other model's.
    Switches switches(true, true);
    LibUSBDeviceFilterStandard filter;
    filter.SetAllowTestCamera(true);
    std::vector<std::pair<int, int>> devices;
    for (auto [product, type] : MakerRows())
        devices.emplace_back(VexaUSBVendorID, product);
    for (auto [product, type] : CypressRows())
        devices.emplace_back(Cypress, product);
    devices.insert(devices.end(), {{VexaUSBVendorID, 0x6666}, {Cypress, 0x00F1},
                                   {Cypress, 0x00F3}, {Ztex, 0x0100}});

    std::map<std::string, std::string> nameOfModel;
    std::map<std::string, std::string> modelOfName;
    for (auto [vendor, product] : devices) {
        Answer answer = Ask(filter, vendor, product);
        ASSERT_TRUE(answer.allowed);
        // 99 characters and the terminator fill the 100 bytes Ask passes.
        EXPECT_LE(answer.name.size(), 99u);
        // Folds a twin onto its 0xDFxx product: 0x1F29 becomes 0xDF00 | 0x29 = 0xDF29.
        int canonical = (product & 0xFF00) == 0x1F00 ? 0xDF00 | (product & 0xFF) : product;
        // These products get the vendor in their key, so Cypress 0x00F1 becomes "1204:241".
        // Cypress 0xDF2F gets no prefix and shares its key with the maker's 0xDF2F, which lets the
        // name check span both vendors.
        bool chipMakerOwn = vendor != VexaUSBVendorID &&
                            (vendor == Ztex || product == 0x00F1 || product == 0x00F3);
        std::string model = (chipMakerOwn ? std::to_string(vendor) + ":" : std::string()) +
                            std::to_string(canonical);
        // emplace keeps and returns an entry that is already there, so a later twin is compared
        // with the name stored first. The second map works the other way round and catches two
        // models under one name.
        auto [known, fresh] = nameOfModel.emplace(model, answer.name);
        EXPECT_EQ(known->second, answer.name) << model;
        auto [owner, first] = modelOfName.emplace(answer.name, model);
        EXPECT_EQ(owner->second, model) << answer.name << " names two models";
    }
    // 63 - 9 + 4 = 58. The 25 Cypress rows add nothing, since each folds onto one of the maker's
    // models.
    EXPECT_EQ(nameOfModel.size(), 63u - 9u + 4u);   // nine twins among the maker's products
}

TEST(LibUSBDeviceFilterStandard, CopiesCarryTheTestCameraFlag)
{
    LibUSBDeviceFilterStandard filter;
    filter.SetAllowTestCamera(true);
    LibUSBDeviceFilterStandard copy(filter);
    EXPECT_TRUE(Ask(copy, VexaUSBVendorID, 0x6666).allowed);
    LibUSBDeviceFilterStandard assigned;
    assigned = filter;
    EXPECT_TRUE(Ask(assigned, VexaUSBVendorID, 0x6666).allowed);
    // Turning the original off after copying shows that the copy holds a flag of its own.
    filter.SetAllowTestCamera(false);
    EXPECT_FALSE(Ask(filter, VexaUSBVendorID, 0x6666).allowed);
    EXPECT_TRUE(Ask(copy, VexaUSBVendorID, 0x6666).allowed);
}

} // namespace
