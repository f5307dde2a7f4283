#pragma once

namespace VexaCore {

// The maker's USB vendor ID, carried by its cameras, FX3 bridges and the test bench.
inline constexpr int VexaUSBVendorID = 0xF0C5;

} // namespace VexaCore
