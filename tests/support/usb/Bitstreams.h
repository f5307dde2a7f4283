#pragma once

#include <array>
#include <string>
#include <vector>

#include "sim/usb/SimFx3Camera.h"
#include "support/common/Bytes.h"

namespace VexaTest {

// The FPGA sync word as a .bit file holds it, and as the configuration port must receive it.
inline constexpr std::array<unsigned char, 4> NaturalSync = {0xAA, 0x99, 0x55, 0x66};
inline constexpr std::array<unsigned char, 4> WireSync = {0x55, 0x99, 0xAA, 0x66};

// The byte with its bit order reversed (the tests' own loop, shared with neither the system
// nor the simulator).
unsigned char ReverseBits(unsigned char byte);
WireBytes ReverseEach(const WireBytes& bytes);

// n bytes of a pattern that holds no sync word in either order, with sync written at position
// at (none when at is negative).
WireBytes BitstreamWith(int n, int at, const std::array<unsigned char, 4>& sync);

// Whether bytes hold word anywhere.
bool Holds(const WireBytes& bytes, const std::array<unsigned char, 4>& word);

// The FX3 requests of a simulated camera as one line of tokens, so that a test can state a
// whole exchange at once:
//   "C2"     command 2 without arguments (codes in hex)
//   "8=1"    a command with one 16-bit argument (code and value in hex)
//   "F101"   101 register frames (command 6) in a row
//   "R4"     a value read (select and answer) of code 4
//   "S"      an FPGA status read, "X" an FPGA reset, "D3" three bitstream chunks in a row
//   "P"      the error reports read (0xB2)
// A failed request carries "!" (a failed value answer marks its read; failed frames and chunks
// stand on their own: "D1 D!").
std::string Fx3Trace(const std::vector<VexaSim::SimFx3Camera::ControlRecord>& controls);

// text repeated count times, joined by spaces.
std::string Repeat(const std::string& text, int count);

}   // namespace VexaTest
