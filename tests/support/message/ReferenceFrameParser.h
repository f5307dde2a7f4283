#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VexaTest {

// One frame as a parser delivered it.
struct FrameDelivery
{
    int classId = 0;
    int methodId = 0;
    std::vector<char> payload;

    bool operator==(const FrameDelivery&) const = default;
};

// An independent model of the remote link's frame parser, for comparing the real one against.
// It is written from the frame rules alone, takes one byte at a time, stores payload bytes one
// by one as they arrive (so a large claim costs nothing until its bytes come) and uses none of
// the library's classes:
//
//   hunt    "#" starts a header; anything else is dropped;
//   header  12 bytes as they come: ClassID, MethodID, NmrBytes (little-endian). An id above
//           10,000 read as unsigned, a negative NmrBytes or one above the cap resets (the last
//           is logged "LargeMessage refused <n>"); above 1000 logs "LargeMessage";
//   payload NmrBytes bytes;
//   footer  "\r" then "\n" delivers; any other byte resets.
//
// A reset returns to hunt, and the byte that caused it is not looked at again.
class ReferenceFrameParser
{
public:
    explicit ReferenceFrameParser(int64_t maxPayloadBytes = 268435456);

    void Feed(char byte);
    void Feed(const std::vector<char>& bytes);
    // Back to hunt, as after a lost connection.
    void Reset();

    const std::vector<FrameDelivery>& Deliveries() const { return deliveries_; }
    // The lines the parser is expected to log, in order.
    const std::vector<std::string>& LogLines() const { return logLines_; }

private:
    enum class Phase
    {
        Hunt,
        Header,
        Payload,
        FooterCr,
        FooterLf
    };

    int64_t maxPayloadBytes_;
    Phase phase_ = Phase::Hunt;
    unsigned char header_[12] = {};
    int headerCount_ = 0;
    uint32_t classId_ = 0;
    uint32_t methodId_ = 0;
    int64_t expected_ = 0;
    std::vector<char> payload_;
    std::vector<FrameDelivery> deliveries_;
    std::vector<std::string> logLines_;
};

}   // namespace VexaTest
