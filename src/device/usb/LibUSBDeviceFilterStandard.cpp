/*
 * Maps a vendor and product ID to a display name and device type, or refuses the pair. IsAllowed
 * first tries the switch-dependent identities, then picks a product table by vendor; the chip
 * maker's table is only a list of admitted IDs that borrows its answers from the maker's table.
 * Each path ends in Allow or Refuse, which fill both outputs and give the return value. The
 * switches are atomics read on each call, so a change affects later queries but not devices
 * already classified.
 */
#include "device/usb/LibUSBDeviceFilterStandard.h"

#include "device/usb/FX3DebugSettings.h"
#include "device/usb/VexaUSBVendorID.h"
#include "platform/PlatformText.h"

namespace VexaCore {

namespace {

// The buffer size callers must provide; IsAllowed gets no length and cannot check it.
constexpr int NameSize = 100;

bool Allow(char* name, VexaUSBDeviceType* type, const char* model, VexaUSBDeviceType kind)
{
    // The model goes in as an argument, not as the format, so a percent sign in a name would stay
    // literal.
    Platform::PlatformText::Format(name, NameSize, "%s", model);
    *type = kind;
    // Always true, so a table entry can fill the outputs and return in one expression.
    return true;
}

bool Refuse(char* name, VexaUSBDeviceType* type)
{
    // Clears both outputs, so a caller that ignores the result still finds an empty name and the
    // unknown type.
    name[0] = '\0';
    *type = USBDeviceTypeUnknown;
    return false;
}

// The maker's products. A 0x1Fxx product and its 0xDFxx twin are one model.
bool MakerProduct(int productID, char* name, VexaUSBDeviceType* type)
{
    switch (productID) {
    // Name and type stay the same whatever FX3DebugSettings::SetBlankAsVexaPelda says; this filter
    // does not read that switch.
    case 0xDFC0: return Allow(name, type, "Blank FX3 Camera", USBDeviceTypeFX3);
    case 0xDFC1: return Allow(name, type, "FX3 Camera C1", USBDeviceTypeFX3);
    case 0xDFC2: return Allow(name, type, "FX3 Camera C2", USBDeviceTypeFX3);
    case 0xDFC3: return Allow(name, type, "FX3 Camera C3", USBDeviceTypeFX3);
    case 0xDFC4: return Allow(name, type, "FX3 Camera C4", USBDeviceTypeFX3);
    case 0xDFC5: return Allow(name, type, "FX3 Camera C5", USBDeviceTypeFX3);
    case 0xDFC6: return Allow(name, type, "FX3 Camera C6", USBDeviceTypeFX3);
    case 0xDFC7: return Allow(name, type, "FX3 Camera C7", USBDeviceTypeFX3);
    case 0xDFC8: return Allow(name, type, "FX3 Camera C8", USBDeviceTypeFX3);
    case 0xDFC9: return Allow(name, type, "FX3 Camera C9", USBDeviceTypeFX3);
    case 0xDFCA: return Allow(name, type, "FX3 Camera CA", USBDeviceTypeFX3);
    case 0xDFCB: return Allow(name, type, "FX3 Camera CB", USBDeviceTypeFX3);
    case 0xDFCC: return Allow(name, type, "FX3 Camera CC", USBDeviceTypeFX3);

    case 0x1F2A:
    case 0xDF2A: return Allow(name, type, "Vym Camera 2A", USBDeviceTypeVym);
    // Only listed IDs match, so a twin is never inferred: 0xDF28 is allowed, but 0x1F28 falls to
    // the default and is refused.
    case 0xDF28: return Allow(name, type, "Vym Camera 28", USBDeviceTypeVym);
    case 0xDFA8: return Allow(name, type, "Vym Camera A8", USBDeviceTypeVym);

    case 0x1F29:
    case 0xDF29: return Allow(name, type, "Zelk Camera 29", USBDeviceTypeZelk);
    case 0x1F2B:
    case 0xDF2B: return Allow(name, type, "Zelk Camera 2B", USBDeviceTypeZelk);
    case 0x1F32:
    case 0xDF32: return Allow(name, type, "Zelk Camera 32", USBDeviceTypeZelk);
    case 0x1F37:
    case 0xDF37: return Allow(name, type, "Zelk Camera 37", USBDeviceTypeZelk);
    case 0x1F38:
    case 0xDF38: return Allow(name, type, "Zelk Camera 38", USBDeviceTypeZelk);
    case 0x1F39:
    case 0xDF39: return Allow(name, type, "Zelk Camera 39", USBDeviceTypeZelk);
    case 0x1F40:
    case 0xDF40: return Allow(name, type, "Zelk Camera 40", USBDeviceTypeZelk);
    // Also admitted under the chip maker's vendor ID, through CypressProduct, with the same name
    // and type.
    case 0x8613: return Allow(name, type, "Zelk Camera 8613", USBDeviceTypeZelk);
    // The test bench has a camera's type; the registry's bench probe tells the two apart.
    case 0xDF01: return Allow(name, type, "Test Bench", USBDeviceTypeZelk);
    case 0xDF2C: return Allow(name, type, "Zelk Camera 2C", USBDeviceTypeZelk);
    case 0xDF2D: return Allow(name, type, "Zelk Camera 2D", USBDeviceTypeZelk);
    case 0xDF30: return Allow(name, type, "Zelk Camera 30", USBDeviceTypeZelk);
    case 0xDF31: return Allow(name, type, "Zelk Camera 31", USBDeviceTypeZelk);
    case 0xDF33: return Allow(name, type, "Zelk Camera 33", USBDeviceTypeZelk);
    case 0xDF34: return Allow(name, type, "Zelk Camera 34", USBDeviceTypeZelk);
    case 0xDF35: return Allow(name, type, "Zelk Camera 35", USBDeviceTypeZelk);
    case 0xDF36: return Allow(name, type, "Zelk Camera 36", USBDeviceTypeZelk);
    case 0xDF3A: return Allow(name, type, "Zelk Camera 3A", USBDeviceTypeZelk);
    case 0xDF3C: return Allow(name, type, "Zelk Camera 3C", USBDeviceTypeZelk);
    case 0xDF3D: return Allow(name, type, "Zelk Camera 3D", USBDeviceTypeZelk);
    case 0xDF3E: return Allow(name, type, "Zelk Camera 3E", USBDeviceTypeZelk);
    case 0xDF50: return Allow(name, type, "Zelk Camera 50", USBDeviceTypeZelk);
    case 0xDFAC: return Allow(name, type, "Zelk Camera AC", USBDeviceTypeZelk);
    case 0xDFB0: return Allow(name, type, "Zelk Camera B0", USBDeviceTypeZelk);
    case 0xDFB3: return Allow(name, type, "Zelk Camera B3", USBDeviceTypeZelk);
    case 0xDFB4: return Allow(name, type, "Zelk Camera B4", USBDeviceTypeZelk);
    case 0xDFB5: return Allow(name, type, "Zelk Camera B5", USBDeviceTypeZelk);
    case 0xDFB6: return Allow(name, type, "Zelk Camera B6", USBDeviceTypeZelk);
    case 0xDFB8: return Allow(name, type, "Zelk Camera B8", USBDeviceTypeZelk);

    case 0x1F2F:
    case 0xDF2F: return Allow(name, type, "Brivo Camera 2F", USBDeviceTypeBrivo);
    case 0xDF2E: return Allow(name, type, "Brivo Camera 2E", USBDeviceTypeBrivo);
    case 0xDFAB: return Allow(name, type, "Brivo Camera AB", USBDeviceTypeBrivo);
    case 0xDFAD: return Allow(name, type, "Brivo Camera AD", USBDeviceTypeBrivo);
    case 0xDFAE: return Allow(name, type, "Brivo Camera AE", USBDeviceTypeBrivo);

    case 0xDFB7: return Allow(name, type, "SciCam Camera B7", USBDeviceTypeSciCam);

    case 0xDF3B: return Allow(name, type, "SonySci Camera 3B", USBDeviceTypeSonySci);
    case 0xDF3F: return Allow(name, type, "SonySci Camera 3F", USBDeviceTypeSonySci);
    case 0xDFBB: return Allow(name, type, "SonySci Camera BB", USBDeviceTypeSonySci);

    // A new model stays invisible to the listing until it has a case here, even if the rest of the
    // system knows it.
    default: return Refuse(name, type);
    }
}

// Older cameras that still carry the chip maker's vendor ID: the same models as under the
// maker's ID, so they take their names and types from the maker's switch.
bool CypressProduct(int productID, char* name, VexaUSBDeviceType* type)
{
    // An ID added here also needs a case in MakerProduct, otherwise the forwarded call refuses it.
    // The reverse holds too: 0xDF33 is in the maker's table but not here, so it is refused under
    // this vendor.
    switch (productID) {
    case 0x1F29: case 0xDF29: case 0x1F2B: case 0xDF2B: case 0x1F32: case 0xDF32:
    case 0x1F37: case 0xDF37: case 0x1F38: case 0xDF38: case 0x1F39: case 0xDF39:
    case 0x1F40: case 0xDF40: case 0x8613: case 0xDF2C: case 0xDF2D: case 0xDF30:
    case 0xDF31:
    case 0x1F2A: case 0xDF2A: case 0xDF28:
    case 0x1F2F: case 0xDF2F: case 0xDF2E:
        return MakerProduct(productID, name, type);
    default:
        return Refuse(name, type);
    }
}

} // namespace

// Written out because std::atomic cannot be copied, which would otherwise delete the filter's copy
// constructor. The copy takes the flag's value at this moment and then changes independently.
LibUSBDeviceFilterStandard::LibUSBDeviceFilterStandard(const LibUSBDeviceFilterStandard& other)
    : allowTestCamera_(other.allowTestCamera_.load())
{
}

LibUSBDeviceFilterStandard& LibUSBDeviceFilterStandard::operator=(
    const LibUSBDeviceFilterStandard& other)
{
    // The load and the store are two separate atomic steps, so a concurrent SetAllowTestCamera on
    // this filter can be overwritten. Self-assignment merely stores the flag back.
    allowTestCamera_.store(other.allowTestCamera_.load());
    return *this;
}

bool LibUSBDeviceFilterStandard::IsAllowed(int vendorID, int productID, char* name,
                                           VexaUSBDeviceType* type) const
{
    *type = static_cast<VexaUSBDeviceType>(0);
    // Both outputs are written before any ID is examined, so neither pointer may be null, even for
    // a device that will be refused.
    name[0] = '\0';

    // Tested ahead of the vendor branches because those return for every ID. With the switch off,
    // 0x221A:0x0100 gets no special treatment and goes through them like any other pair.
    if (FX3DebugSettings::AllowZTexID.load() && vendorID == 0x221A && productID == 0x0100)
        return Allow(name, type, "FPGA Development Board", USBDeviceTypeFX3);

    // This branch always returns, so the test camera check below never applies to the chip maker's
    // vendor ID.
    if (vendorID == CypressVendorID) {
        if (FX3DebugSettings::AllowCypressExamples.load()) {
            // With the switch off, 0x00F1 reaches CypressProduct, which does not list it, and is
            // refused. With it on, other product IDs still get their normal lookup.
            if (productID == 0x00F1)
                return Allow(name, type, "FX3 Streamer Example", USBDeviceTypeFX3);
            if (productID == 0x00F3)
                return Allow(name, type, "FX3 Boot Loader", USBDeviceTypeFX3);
        }
        return CypressProduct(productID, name, type);
    }

    if (vendorID != VexaUSBVendorID)
        return Refuse(name, type);

    // Comes before the table so that the switch wins for this ID; when it is off, the ID is looked
    // up like any other product.
    if (allowTestCamera_.load() && productID == TestCameraProductID)
        return Allow(name, type, "Test Camera", USBDeviceTypeTestCamera);
    return MakerProduct(productID, name, type);
}

void LibUSBDeviceFilterStandard::SetAllowTestCamera(bool allow)
{
    // Takes effect at the next IsAllowed call; answers already given are not revised.
    allowTestCamera_.store(allow);
}

} // namespace VexaCore
