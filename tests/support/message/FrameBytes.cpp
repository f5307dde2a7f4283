/*
 * Builds wire frames for tests and turns bytes to and from hex text. Frame fills in the length and
 * leaves the layout to RawFrame, while FrameOf takes a finished message apart and uses PayloadOf
 * for its middle part. The functions keep no state and return new buffers.
 */
#include "support/message/FrameBytes.h"

#include <cstdio>
#include <stdexcept>

namespace VexaTest {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void AppendLE(FrameBytes& out, uint32_t value)
{
    // Lowest byte first whatever the host's byte order: 0x0102 becomes 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}   // namespace

FrameBytes FromHex(const std::string& hex)
{
    FrameBytes out;
    // Holds the first digit of a pair until the second arrives, with -1 for none: "2" stores 2,
    // then "3" appends 2 * 16 + 3 = 35.
    int high = -1;
    for (char c : hex) {
        if (c == ' ') {
            // A space may not split a pair, so "2 3" throws while "23 01" and "2301" give the same
            // bytes.
            if (high >= 0)
                throw std::invalid_argument("odd hex digit in: " + hex);
            continue;
        }
        const int digit = HexDigit(c);
        if (digit < 0)
            throw std::invalid_argument("not hex: " + hex);
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<char>(high * 16 + digit));
            high = -1;
        }
    }
    // Catches a text that ends in half a pair, such as "230".
    if (high >= 0)
        throw std::invalid_argument("odd hex digit in: " + hex);
    return out;
}

std::string ToHex(const char* bytes, int count)
{
    std::string out;
    char pair[4];
    for (int i = 0; i < count; ++i) {
        // Without the cast a negative char would be sign-extended, and byte FF would print as
        // FFFFFFFF, cut to fit pair.
        std::snprintf(pair, sizeof pair, "%02X", static_cast<unsigned char>(bytes[i]));
        if (i > 0)
            out += ' ';
        out += pair;
    }
    return out;
}

std::string ToHex(const FrameBytes& bytes)
{
    return ToHex(bytes.data(), static_cast<int>(bytes.size()));
}

FrameBytes RawFrame(uint32_t classId, uint32_t methodId, uint32_t nmrBytes, const FrameBytes& payload,
               bool footer)
{
    FrameBytes out{'#'};
    AppendLE(out, classId);
    AppendLE(out, methodId);
    AppendLE(out, nmrBytes);
    out.insert(out.end(), payload.begin(), payload.end());
    if (footer) {
        out.push_back('\r');
        out.push_back('\n');
    }
    return out;
}

FrameBytes Frame(int classId, int methodId, const FrameBytes& payload)
{
    return RawFrame(static_cast<uint32_t>(classId), static_cast<uint32_t>(methodId),
                    static_cast<uint32_t>(payload.size()), payload);
}

FrameBytes FrameOf(const VexaCore::IVexaMessage& message)
{
    const auto* header = message.GetHeader();
    const auto* footer = message.GetFooter();
    FrameBytes out(header->GetHeaderBytes(), header->GetHeaderBytes() + header->GetHeaderBytesLength());
    const FrameBytes payload = PayloadOf(message);
    out.insert(out.end(), payload.begin(), payload.end());
    out.insert(out.end(), footer->GetFooterBytes(),
               footer->GetFooterBytes() + footer->GetFooterBytesLength());
    return out;
}

FrameBytes PayloadOf(const VexaCore::IVexaMessage& message)
{
    // A message without data gives an empty payload, so FrameOf then joins header and footer
    // directly.
    if (message.GetData() == nullptr || message.GetDataLength() <= 0)
        return {};
    return FrameBytes(message.GetData(), message.GetData() + message.GetDataLength());
}

FrameBytes Join(std::initializer_list<FrameBytes> parts)
{
    FrameBytes out;
    for (const FrameBytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

}   // namespace VexaTest
