#pragma once

#include <memory>
#include <vector>

#include "VexaExport.h"
#include "core/time/StopWatch.h"
#include "remote/message/IDataStats.h"
#include "remote/message/IMessageParser.h"
#include "remote/message/IVexaMessage.h"
#include "remote/message/StandardHandler.h"
#include "remote/message/VexaParsedMessage.h"

namespace VexaCore {

// Turns the bytes of the remote link, in whatever pieces they arrive, into frames and hands
// each to the MessageReceived listeners, on the thread that called AddData. A delivered message
// is valid only during the listeners' calls: it points into the parser's payload buffer, which
// the next frame overwrites (a listener that keeps a message copies it into a VexaMessage).
//
// The state machine, one byte at a time: Hunt drops everything up to "#"; Header takes the next
// 12 bytes as they come (a "#" among them is data) and checks them; Payload stores NmrBytes
// bytes; Footer needs "\r" then "\n", then delivers. Ids above 10,000 (or negative), a negative
// NmrBytes, one above the cap or a bad footer byte reset the parser to Hunt, and the byte that
// caused the reset is not examined again.
//
// The payload length is the peer's choice, so it is capped (DefaultMaxPayloadBytes, above the
// largest image reply): a claim above the cap is refused at the last header byte and costs
// nothing. The buffer grows to the largest frame seen, without being zero-filled, and is kept.
//
// Owns its payload buffer and its listener entries. Nothing here locks: the owner drives a
// parser from one thread at a time.
class VEXA_API VexaMessageParser : public IMessageParser, public IDataStats
{
public:
    static constexpr int DefaultMaxPayloadBytes = 256 * 1024 * 1024;
    static constexpr int LargeMessageBytes = 1000;
    static constexpr int MaxId = 10000;

    VexaMessageParser();
    ~VexaMessageParser() override;
    VexaMessageParser(const VexaMessageParser&) = delete;
    VexaMessageParser& operator=(const VexaMessageParser&) = delete;

    void AddData(const char* bytes, int count) override;
    int TimeSinceLastData() const override;

    // A listener joins with Add(new StandardHandlerInfo<C, IVexaMessage*>(object, member)).
    IStandardHandler<IVexaMessage*>* MessageReceived() { return &messageReceived_; }

    // Back to Hunt, keeping the buffer: the owner calls it when its connection is lost or
    // replaced, so that bytes of a new connection never complete a frame the old one cut off.
    void Reset();

    // Largest payload accepted, 1 .. 2,147,483,647; other values are ignored.
    void SetMaxPayloadBytes(int maxPayloadBytes);
    int GetMaxPayloadBytes() const { return maxPayloadBytes_; }
    // Bytes the payload buffer holds now.
    int GetPayloadCapacity() const { return capacity_; }

protected:
    // A new buffer of count bytes from new[] (freed with delete[]), or nullptr when memory is
    // short. Not zero-filled: touching every page of a large frame would only cost time.
    virtual char* AllocatePayload(int count);

private:
    enum class State
    {
        Hunt,
        Header,
        Payload,
        Footer
    };

    void ParseByte(char c);
    void HeaderComplete();
    void Deliver();
    void ResetFrame();

    State state_ = State::Hunt;
    int step_ = 0;
    int nmrBytes_ = 0;
    int stored_ = 0;
    int capacity_ = 0;
    std::unique_ptr<char[]> buffer_;
    int classId_ = 0;
    int methodId_ = 0;
    VexaParsedMessage parsed_;
    StandardHandler<IVexaMessage*> messageReceived_;
    StopWatch sinceData_;
    std::vector<char> header_;
    int maxPayloadBytes_ = DefaultMaxPayloadBytes;
};

}   // namespace VexaCore
