#pragma once

#include "VexaExport.h"

namespace VexaCore {

class ILibUSBDevice;

// The payload of the bridge's pin commands: one (keep mask, set bits) pair per port, in port
// order; the bridge makes each port's pins (current AND keep) OR set. Ports not named keep
// everything (0xFF, 0x00).
class VEXA_API FX2PortPairs
{
public:
    static constexpr int PortCount = 5;

    FX2PortPairs();

    // Ports 0 to 4; any other port is ignored.
    void Set(int port, unsigned char keep, unsigned char set);

    // Command 1: the pairs and 6 zero bytes become the pins' levels.
    bool SendLevels(ILibUSBDevice* device) const;
    // Command 2: the pairs become the pins' output enables.
    bool SendOutputEnables(ILibUSBDevice* device) const;

private:
    unsigned char pairs_[2 * PortCount + 6];
};

} // namespace VexaCore
