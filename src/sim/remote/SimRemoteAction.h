#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace VexaSim {

// What the simulated remote service does instead of a plain reply, for scripted requests.
// A value type; build one with the named constructors. Copies share their bytes, so a large
// Raw reply scripted for many requests is never copied per request.
class SimRemoteAction
{
public:
    enum class Kind
    {
        NoReply,
        Delay,
        WrongIds,
        Duplicate,
        ShortPayload,
        Prefix,
        CloseAfter,
        HeaderOnly,
        Raw,
        Trickle
    };

    // No reply at all.
    static SimRemoteAction NoReply() { return {Kind::NoReply}; }
    // The reply goes out no sooner than ms after the request arrived; meanwhile the service
    // serves everything else.
    static SimRemoteAction Delay(int ms) { return {Kind::Delay, ms}; }
    // The reply carries these ids instead of the request's.
    static SimRemoteAction WrongIds(int classId, int methodId) { return {Kind::WrongIds, classId, methodId}; }
    // The reply is sent twice.
    static SimRemoteAction Duplicate() { return {Kind::Duplicate}; }
    // A well-formed reply frame holding only the first n payload bytes.
    static SimRemoteAction ShortPayload(int n) { return {Kind::ShortPayload, n}; }
    // These bytes (garbage, "!", a stray "#") go right before the reply, in the same send.
    static SimRemoteAction Prefix(std::vector<uint8_t> bytes) { return {Kind::Prefix, 0, 0, std::move(bytes)}; }
    // The first n bytes of the reply frame, then the connection is closed (13: right after
    // the header).
    static SimRemoteAction CloseAfter(int n) { return {Kind::CloseAfter, n}; }
    // The 13 header bytes of the reply with this NmrBytes, then silence.
    static SimRemoteAction HeaderOnly(int nmrBytes) { return {Kind::HeaderOnly, nmrBytes}; }
    // These bytes go instead of the reply.
    static SimRemoteAction Raw(std::vector<uint8_t> bytes) { return {Kind::Raw, 0, 0, std::move(bytes)}; }
    // The reply frame in pieces of chunkBytes, the first at once and one more every ms
    // milliseconds; meanwhile the service serves everything else.
    static SimRemoteAction Trickle(int chunkBytes, int ms)
    {
        return {Kind::Trickle, chunkBytes, ms};
    }

    Kind GetKind() const { return kind_; }
    int First() const { return first_; }
    int Second() const { return second_; }
    const std::vector<uint8_t>& Bytes() const { return *bytes_; }

private:
    SimRemoteAction(Kind kind, int first = 0, int second = 0, std::vector<uint8_t> bytes = {})
        : kind_(kind),
          first_(first),
          second_(second),
          bytes_(std::make_shared<const std::vector<uint8_t>>(std::move(bytes)))
    {
    }

    Kind kind_;
    int first_;
    int second_;
    std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

} // namespace VexaSim
