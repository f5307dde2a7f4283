/*
 * Builds and searches byte sequences for bitstream tests, and condenses recorded camera control
 * transfers into one line of text. Fx3Trace turns the records into tokens in order, merging
 * successful repeats into counted runs, and joins them with single spaces. Repeat uses the same
 * separator, so expected traces can be put together from it.
 */
#include "support/usb/Bitstreams.h"

#include <algorithm>
#include <sstream>

namespace VexaTest {

unsigned char ReverseBits(unsigned char byte)
{
    // Bit i moves to position 7 - i: 0x01 becomes 0x80, and 0xB0 becomes 0x0D.
    unsigned char reversed = 0;
    for (int bit = 0; bit < 8; ++bit)
        if (byte & (1u << bit))
            reversed = static_cast<unsigned char>(reversed | (0x80u >> bit));
    return reversed;
}

WireBytes ReverseEach(const WireBytes& bytes)
{
    WireBytes reversed(bytes.size());
    std::transform(bytes.begin(), bytes.end(), reversed.begin(), ReverseBits);
    return reversed;
}

WireBytes BitstreamWith(int n, int at, const std::array<unsigned char, 4>& sync)
{
    // A constant step between bytes never forms either sync word.
    WireBytes bytes(static_cast<size_t>(n));
    // The filler starts 05, 12, 1F, 2C and repeats after 256 bytes.
    for (int i = 0; i < n; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<unsigned char>((i * 13 + 5) & 0xFF);
    // A negative position leaves only filler, and a word running past the end is cut: with n 10
    // and at 8, just its first two bytes are written.
    for (int i = 0; at >= 0 && i < 4 && at + i < n; ++i)
        bytes[static_cast<size_t>(at + i)] = sync[static_cast<size_t>(i)];
    return bytes;
}

bool Holds(const WireBytes& bytes, const std::array<unsigned char, 4>& word)
{
    // The word is found at any byte offset, aligned or not.
    return std::search(bytes.begin(), bytes.end(), word.begin(), word.end()) != bytes.end();
}

namespace {

std::string Hex(unsigned value)
{
    std::ostringstream s;
    s << std::uppercase << std::hex << value;
    return s.str();
}

unsigned Le16(const WireBytes& data, size_t at)
{
    // The low byte comes first, so 34 12 gives 0x1234. If either byte is missing the answer is 0,
    // the same as a real zero.
    return at + 1 < data.size() ? static_cast<unsigned>(data[at] | data[at + 1] << 8) : 0;
}

}   // namespace

std::string Fx3Trace(const std::vector<VexaSim::SimFx3Camera::ControlRecord>& controls)
{
    std::vector<std::string> tokens;
    std::string runKind;   // "F" or "D" while a run of good frames or chunks is open
    int run = 0;
    // runKind may keep its old value, because a run of zero writes no token.
    auto closeRun = [&] {
        if (run > 0)
            tokens.push_back(runKind + std::to_string(run));
        run = 0;
    };
    // Successes of one kind merge, while a failure ends the run and gets its own token: two good
    // frames, a failed one and a good one give "F2 F! F1".
    auto counted = [&](const std::string& kind, bool failed) {
        if (failed) {
            closeRun();
            tokens.push_back(kind + "!");
            return;
        }
        if (runKind != kind)
            closeRun();
        runKind = kind;
        ++run;
    };
    for (const auto& control : controls) {
        const bool failed = control.result < 0;
        const std::string mark = failed ? "!" : "";
        switch (control.request) {
            case 0x90: {
                const unsigned code = Le16(control.data, 0);
                if (code == 6) {
                    counted("F", failed);
                    continue;
                }
                closeRun();
                // Four bytes are a code with a value, so 02 00 34 12 prints as "2=1234"; with
                // another length, code 2 prints as "C2".
                if (control.data.size() == 4)
                    tokens.push_back(Hex(code) + "=" + Hex(Le16(control.data, 2)) + mark);
                else
                    tokens.push_back("C" + Hex(code) + mark);
                break;
            }
            case 0x32:
                counted("D", failed);
                continue;
            case 0x92:
                closeRun();
                tokens.push_back("R" + Hex(Le16(control.data, 0)) + mark);
                break;
            case 0x91:
                // A successful 0x91 leaves no token and does not break a run. A failed one marks
                // the last token written, turning "R5" into "R5!".
                if (failed && !tokens.empty())
                    tokens.back() += "!";
                break;
            case 0x30:
                closeRun();
                tokens.push_back("S" + mark);
                break;
            case 0x31:
                closeRun();
                tokens.push_back("X" + mark);
                break;
            case 0xB2:
                closeRun();
                tokens.push_back("P" + mark);
                break;
            default:
                closeRun();
                tokens.push_back("?" + Hex(control.request) + mark);
                break;
        }
    }
    // No later control closes the final run, so without this call a trace ending in frames or
    // chunks would lose them.
    closeRun();
    std::string line;
    for (const std::string& token : tokens)
        line += (line.empty() ? "" : " ") + token;
    return line;
}

std::string Repeat(const std::string& text, int count)
{
    // A count of zero or less gives an empty string.
    std::string line;
    for (int i = 0; i < count; ++i)
        line += (line.empty() ? "" : " ") + text;
    return line;
}

}   // namespace VexaTest
