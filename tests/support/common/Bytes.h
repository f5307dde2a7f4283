#pragma once

#include <vector>

namespace VexaTest {

// The two byte sequences tests compare. They are distinct types because the layers they mirror
// differ: the remote link's sockets and frames carry char, while USB transfers, EEPROM contents
// and bridge replies carry unsigned bytes. A test that checks both (a remote wrapper over a USB
// camera, say) includes this one header and names each by its role.
using FrameBytes = std::vector<char>;           // remote-link frames and payloads
using WireBytes = std::vector<unsigned char>;   // USB wire data: requests, replies, EEPROM

} // namespace VexaTest
