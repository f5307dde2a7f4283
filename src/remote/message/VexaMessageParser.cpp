/*
 * Cuts a byte stream into framed messages, whatever the sizes of the pieces in which it arrives.
 * AddData drives a state machine that hunts for "#", collects the 12 remaining header bytes, fills
 * the payload buffer and checks the two footer bytes; the state lives in members, so a frame may
 * span several calls. HeaderComplete decides whether a frame is accepted and makes room for it,
 * and Deliver hands the finished message to messageReceived_ from inside AddData. A frame that
 * breaks a rule is dropped and the hunt starts again.
 */
#include "remote/message/VexaMessageParser.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/diagnostics/DebugHelper.h"
#include "remote/message/LittleEndian.h"

namespace VexaCore {

namespace {

constexpr int HeaderFieldBytes = 12;   // the header after its "#"

// Ids run from 0 to MaxId; read as unsigned, a negative id is above it too.
bool IsValidId(int id)
{
    return static_cast<unsigned int>(id) <= static_cast<unsigned int>(VexaMessageParser::MaxId);
}

}   // namespace

VexaMessageParser::VexaMessageParser()
{
    // clear() keeps this capacity, so collecting later headers does not allocate again.
    header_.reserve(HeaderFieldBytes);
}

VexaMessageParser::~VexaMessageParser() = default;

char* VexaMessageParser::AllocatePayload(int count)
{
    // The nothrow form answers null when memory runs out, which HeaderComplete turns into a
    // dropped frame instead of an exception.
    return new (std::nothrow) char[static_cast<size_t>(count)];
}

void VexaMessageParser::AddData(const char* bytes, int count)
{
    // Comes before the argument check, so a call with null or no bytes restarts the time as well.
    sinceData_.Reset();
    if (bytes == nullptr || count <= 0)
        return;
    int i = 0;
    while (i < count) {
        if (state_ == State::Payload) {
            // The run at hand in one copy; the same as storing it byte by byte.
            int run = nmrBytes_ - stored_;
            // With 100 payload bytes expected, 40 stored and 30 at hand, run is 30 and stored_
            // becomes 70; the next call carries on from there.
            if (run > count - i)
                run = count - i;
            std::memcpy(buffer_.get() + stored_, bytes + i, static_cast<size_t>(run));
            stored_ += run;
            i += run;
            if (stored_ == nmrBytes_) {
                state_ = State::Footer;
                step_ = 0;
            }
            continue;
        }
        ParseByte(bytes[i++]);
    }
}

int VexaMessageParser::TimeSinceLastData() const
{
    return sinceData_.EllapsedMS();
}

void VexaMessageParser::Reset()
{
    ResetFrame();
}

void VexaMessageParser::SetMaxPayloadBytes(int maxPayloadBytes)
{
    // A limit below 1 is ignored and the previous one stays in force.
    if (maxPayloadBytes >= 1)
        maxPayloadBytes_ = maxPayloadBytes;
}

void VexaMessageParser::ResetFrame()
{
    // The payload buffer and its capacity are left alone, so the next frame can reuse them.
    state_ = State::Hunt;
    step_ = 0;
    header_.clear();
    nmrBytes_ = 0;
    stored_ = 0;
}

void VexaMessageParser::ParseByte(char c)
{
    switch (state_) {
        case State::Hunt:
            if (c == '#') {
                ResetFrame();
                state_ = State::Header;
            }
            break;
        case State::Header:
            header_.push_back(c);
            if (++step_ == HeaderFieldBytes)
                HeaderComplete();
            break;
        case State::Payload:
            buffer_[stored_++] = c;
            if (stored_ == nmrBytes_) {
                state_ = State::Footer;
                step_ = 0;
            }
            break;
        // The payload is delivered only once both footer bytes have arrived in order; any other
        // byte discards the frame.
        case State::Footer:
            if (step_ == 0 && c == '\r')
                step_ = 1;
            else if (step_ == 1 && c == '\n')
                Deliver();
            else
                ResetFrame();
            break;
    }
}

void VexaMessageParser::HeaderComplete()
{
    const char* bytes = header_.data();
    classId_ = LittleEndian::ReadInt32(bytes);
    methodId_ = LittleEndian::ReadInt32(bytes + 4);
    const int nmrBytes = LittleEndian::ReadInt32(bytes + 8);
    if (!IsValidId(classId_) || !IsValidId(methodId_) || nmrBytes < 0) {
        ResetFrame();
        return;
    }
    // Tested before the allocation, so a count taken from the stream cannot request more memory
    // than the limit allows.
    if (nmrBytes > maxPayloadBytes_) {
        DebugHelper::App()->WriteLine("LargeMessage refused %d", nmrBytes);
        ResetFrame();
        return;
    }
    // The buffer only grows: after a frame of 500 bytes, one of 200 reuses it and one of 600
    // replaces it.
    if (nmrBytes > capacity_) {
        std::unique_ptr<char[]> grown(AllocatePayload(nmrBytes));
        if (!grown) {
            // The old buffer stays, so the next frame that fits it is read as usual.
            DebugHelper::App()->WriteLine("LargeMessage allocation failed %d", nmrBytes);
            ResetFrame();
            return;
        }
        buffer_ = std::move(grown);
        capacity_ = nmrBytes;
    }
    if (nmrBytes > LargeMessageBytes)
        DebugHelper::App()->WriteLine("LargeMessage");
    nmrBytes_ = nmrBytes;
    stored_ = 0;
    // Without payload there is nothing to store, so the footer is expected next.
    state_ = nmrBytes_ > 0 ? State::Payload : State::Footer;
    step_ = 0;
}

void VexaMessageParser::Deliver()
{
    // Has to run before ResetFrame, which sets nmrBytes_ to 0.
    parsed_.Set(classId_, methodId_, nmrBytes_, buffer_.get());
    // Back to Hunt before the listeners run, so that one which resets or feeds the parser
    // finds it between frames.
    ResetFrame();
    messageReceived_.Handle(&parsed_);
}

}   // namespace VexaCore
