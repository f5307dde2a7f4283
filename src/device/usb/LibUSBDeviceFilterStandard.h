#pragma once

#include <atomic>

#include "VexaExport.h"
#include "device/usb/ILibUSBDeviceFilter.h"

namespace VexaCore {

// The USB model table: maps a vendor and product ID to a display name and a device type. The
// table is code: a chain of vendor tests with one product switch per vendor. It keeps no state
// between calls and may be asked from any thread; the test-camera flag is its only field.
class VEXA_API LibUSBDeviceFilterStandard : public ILibUSBDeviceFilter
{
public:
    static constexpr int CypressVendorID = 0x04B4;
    static constexpr int TestCameraProductID = 0x6666;

    LibUSBDeviceFilterStandard() = default;
    LibUSBDeviceFilterStandard(const LibUSBDeviceFilterStandard& other);
    LibUSBDeviceFilterStandard& operator=(const LibUSBDeviceFilterStandard& other);
    ~LibUSBDeviceFilterStandard() = default;

    bool IsAllowed(int vendorID, int productID, char* name,
                   VexaUSBDeviceType* type) const override;

    // Admits the simulated test camera under the maker's vendor ID.
    void SetAllowTestCamera(bool allow);

private:
    std::atomic<bool> allowTestCamera_{false};
};

} // namespace VexaCore
