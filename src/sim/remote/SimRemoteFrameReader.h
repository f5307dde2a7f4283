#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VexaSim {

// What the simulated service's reader reports, in stream order.
class ISimRemoteFrameSink
{
public:
    // A "!" between frames.
    virtual void OnKeepAlive() = 0;
    // One complete, valid request frame; raw holds every byte of it, "#" to "\n".
    virtual void OnFrame(int classId, int methodId, std::vector<uint8_t> payload,
                         std::vector<uint8_t> raw) = 0;
    // A new violation that starts at stream offset; reason is a short fixed text.
    virtual void OnViolation(long long offset, std::vector<uint8_t> bytes, const char* reason) = 0;
    // Further bytes of the last violation, skipped while looking for the next "#".
    virtual void OnViolationBytes(const uint8_t* bytes, size_t count) = 0;

protected:
    ~ISimRemoteFrameSink() = default;
};

// The simulated service's own strict reader of request frames, written apart from the
// system's parser so that it cannot share its mistakes. A frame is "#", ClassID, MethodID and
// NmrBytes as 32-bit little-endian values, NmrBytes of payload, then "\r\n". Between frames a
// "!" is a keep-alive; any other byte is a violation ("garbage"). A ClassID other than 1
// ("class id"), a MethodID outside 0..10,000 ("method id"), NmrBytes outside 0..MaxPayload
// ("length") and a footer other than "\r\n" ("footer") are violations too. After a violation
// the reader skips to the next "#", adding the skipped bytes to that violation.
class SimRemoteFrameReader
{
public:
    static constexpr int MaxPayload = 1 << 20;

    void Feed(const uint8_t* bytes, size_t count, ISimRemoteFrameSink& sink);

    // Bytes consumed so far.
    long long Offset() const { return offset_; }

private:
    enum class State { Between, Resync, Header, Payload, Footer };

    void Fail(const char* reason, ISimRemoteFrameSink& sink);

    State state_ = State::Between;
    long long offset_ = 0;
    long long frameStart_ = 0;
    std::vector<uint8_t> raw_;
    int classId_ = 0;
    int methodId_ = 0;
    int length_ = 0;
};

// Builds a reply frame: "#", the ids, the payload length, the payload and "\r\n".
std::vector<uint8_t> SimRemoteFrame(int classId, int methodId, const uint8_t* payload,
                                          size_t count);

} // namespace VexaSim
