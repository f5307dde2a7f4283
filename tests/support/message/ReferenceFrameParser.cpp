/*
 * Parses frames one byte at a time as a plain state machine, a yardstick for other parsers. A
 * frame passes through Hunt, Header, Payload and the two footer phases, and is delivered on its
 * final byte. Reset drops the frame in progress but keeps the deliveries and log lines gathered so
 * far.
 */
#include "support/message/ReferenceFrameParser.h"

namespace VexaTest {

namespace {

// Starts at the highest byte, so 02 01 00 00 gives 0x0102, or 258.
uint32_t Field(const unsigned char* bytes)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

}   // namespace

ReferenceFrameParser::ReferenceFrameParser(int64_t maxPayloadBytes)
    : maxPayloadBytes_(maxPayloadBytes)
{}

void ReferenceFrameParser::Reset()
{
    phase_ = Phase::Hunt;
    headerCount_ = 0;
    payload_.clear();
}

void ReferenceFrameParser::Feed(const std::vector<char>& bytes)
{
    for (char byte : bytes)
        Feed(byte);
}

void ReferenceFrameParser::Feed(char byte)
{
    switch (phase_) {
        case Phase::Hunt:
            if (byte == '#') {
                Reset();
                // Must follow Reset, which puts the phase back to Hunt.
                phase_ = Phase::Header;
            }
            return;

        case Phase::Header: {
            header_[headerCount_++] = static_cast<unsigned char>(byte);
            if (headerCount_ < 12)
                return;
            classId_ = Field(header_);
            methodId_ = Field(header_ + 4);
            const uint32_t rawLength = Field(header_ + 8);
            // A refused header is dropped whole: its 12 bytes are not searched again for a '#'.
            if (classId_ > 10000 || methodId_ > 10000 || rawLength > 0x7FFFFFFFu) {
                Reset();
                return;
            }
            expected_ = rawLength;
            if (expected_ > maxPayloadBytes_) {
                logLines_.push_back("LargeMessage refused " + std::to_string(expected_));
                Reset();
                return;
            }
            // A length of exactly 1000 logs nothing; 1001 does.
            if (expected_ > 1000)
                logLines_.push_back("LargeMessage");
            // An empty payload must skip its phase, which tests the size after adding a byte and
            // so would not match 0.
            phase_ = expected_ == 0 ? Phase::FooterCr : Phase::Payload;
            return;
        }

        case Phase::Payload:
            payload_.push_back(byte);
            if (static_cast<int64_t>(payload_.size()) == expected_)
                phase_ = Phase::FooterCr;
            return;

        case Phase::FooterCr:
            // A wrong byte here is used up, so even a '#' does not start a new frame.
            if (byte == '\r')
                phase_ = Phase::FooterLf;
            else
                Reset();
            return;

        case Phase::FooterLf:
            if (byte == '\n')
                deliveries_.push_back(
                    {static_cast<int>(classId_), static_cast<int>(methodId_), payload_});
            Reset();
            return;
    }
}

}   // namespace VexaTest
