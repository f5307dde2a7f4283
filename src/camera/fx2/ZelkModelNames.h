#pragma once

namespace VexaCore {

// The Zelk models whose description gives the camera more than the family's parts: the one
// whose shutter can set its speed, and the one that repairs columns from its EEPROM list. They
// are the names of two rows of the model table; the comparison is exact and case-sensitive.
inline constexpr const char* ZelkSpeedShutterModel = "Zelk Camera 37";
inline constexpr const char* ZelkColumnRepairModel = "Zelk Camera 39";

}   // namespace VexaCore
