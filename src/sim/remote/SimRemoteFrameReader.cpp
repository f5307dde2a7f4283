/*
 * Turns a byte stream into request frames, keep-alives and violations, and builds frames in the
 * same layout. Feed runs a state machine whose state, partial frame and offset live in the reader,
 * so a frame may arrive split over several calls. A good frame passes Between, Header, Payload and
 * Footer and ends in OnFrame; a bad byte or header value goes through Fail to Resync, which lasts
 * until the next "#". Call Feed with the bytes in stream order, as the offsets are counted from
 * them.
 */
#include "sim/remote/SimRemoteFrameReader.h"

#include <algorithm>

namespace VexaSim {

namespace {

constexpr int HeaderBytes = 13;   // "#" and three 32-bit values

int32_t ReadInt32(const uint8_t* at)
{
    // The casts come before the shifts because a byte of 0x80 or more, promoted to int, would
    // reach the sign bit at 24. Bytes 10 27 00 00 (hex) give 0x2710, 10000.
    uint32_t value = static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
                     static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
    return static_cast<int32_t>(value);
}

void AppendInt32(std::vector<uint8_t>& out, int32_t value)
{
    uint32_t bits = static_cast<uint32_t>(value);
    // Lowest byte first: 300 is 0x12C and is written as 2C 01 00 00 (hex).
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(bits >> shift));
}

} // namespace

void SimRemoteFrameReader::Fail(const char* reason, ISimRemoteFrameSink& sink)
{
    // Gives the sink what was collected since frameStart_; bytes skipped afterwards follow through
    // OnViolationBytes.
    sink.OnViolation(frameStart_, std::move(raw_), reason);
    raw_.clear();
    state_ = State::Resync;
}

void SimRemoteFrameReader::Feed(const uint8_t* bytes, size_t count,
                                      ISimRemoteFrameSink& sink)
{
    size_t i = 0;
    while (i < count) {
        const uint8_t c = bytes[i];
        switch (state_) {
        case State::Between:
            if (c == '!') {
                sink.OnKeepAlive();
            } else if (c == '#') {
                // Taken before offset_ advances, so it is the position of the "#" itself, 0 for
                // the first byte of the stream.
                frameStart_ = offset_;
                raw_.assign(1, c);
                state_ = State::Header;
            } else {
                frameStart_ = offset_;
                raw_.assign(1, c);
                Fail("garbage", sink);
            }
            ++i;
            ++offset_;
            break;

        case State::Resync: {
            // Skip to the next "#", handing the run over in one piece.
            size_t end = i;
            while (end < count && bytes[end] != '#')
                ++end;
            if (end > i)
                sink.OnViolationBytes(bytes + i, end - i);
            offset_ += static_cast<long long>(end - i);
            i = end;
            if (i < count)
                state_ = State::Between;   // the "#" itself is read from Between
            break;
        }

        case State::Header:
            raw_.push_back(c);
            ++i;
            ++offset_;
            if (raw_.size() < HeaderBytes)
                break;
            // The header is complete at 13 bytes; the checks run in order and the first that fails
            // names the reason.
            classId_ = ReadInt32(&raw_[1]);
            methodId_ = ReadInt32(&raw_[5]);
            length_ = ReadInt32(&raw_[9]);
            if (classId_ != 1)
                Fail("class id", sink);
            else if (methodId_ < 0 || methodId_ > 10000)
                Fail("method id", sink);
            else if (length_ < 0 || length_ > MaxPayload)
                Fail("length", sink);
            else
                state_ = length_ > 0 ? State::Payload : State::Footer;
            break;

        case State::Payload: {
            // With length_ 100 and 40 payload bytes already in, raw_ holds 53 and wanted is 113 -
            // 53 = 60.
            size_t wanted = static_cast<size_t>(HeaderBytes + length_) - raw_.size();
            size_t take = std::min(wanted, count - i);
            raw_.insert(raw_.end(), bytes + i, bytes + i + take);
            i += take;
            offset_ += static_cast<long long>(take);
            if (take == wanted)
                state_ = State::Footer;
            break;
        }

        case State::Footer: {
            const size_t footerAt = static_cast<size_t>(HeaderBytes + length_);
            // The size of raw_ tells the two footer bytes apart: with length_ 4, "\r" is due at
            // size 17 and "\n" at size 18.
            const uint8_t expected = raw_.size() == footerAt ? '\r' : '\n';
            raw_.push_back(c);
            ++i;
            ++offset_;
            if (c != expected) {
                Fail("footer", sink);
                break;
            }
            if (expected == '\n') {
                // The payload is copied out first, since raw_ is moved away in the call below.
                std::vector<uint8_t> payload(raw_.begin() + HeaderBytes,
                                             raw_.begin() + static_cast<long>(footerAt));
                sink.OnFrame(classId_, methodId_, std::move(payload), std::move(raw_));
                raw_.clear();
                state_ = State::Between;
            }
            break;
        }
        }
    }
}

std::vector<uint8_t> SimRemoteFrame(int classId, int methodId, const uint8_t* payload,
                                          size_t count)
{
    std::vector<uint8_t> frame;
    frame.reserve(HeaderBytes + count + 2);
    frame.push_back('#');
    AppendInt32(frame, classId);
    AppendInt32(frame, methodId);
    AppendInt32(frame, static_cast<int32_t>(count));
    // An empty payload may come with a null pointer.
    if (count > 0)
        frame.insert(frame.end(), payload, payload + count);
    frame.push_back('\r');
    frame.push_back('\n');
    return frame;
}

} // namespace VexaSim
