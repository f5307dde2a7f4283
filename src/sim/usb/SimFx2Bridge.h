#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sim/usb/ISimFx2Functions.h"
#include "sim/usb/SimUsbPersonalityBase.h"

namespace VexaSim {

// One bridge command as the simulated bridge decoded it from a write to endpoint 0x04.
struct SimBridgeCommand
{
    uint8_t command = 0;
    uint8_t sequence = 0;
    uint8_t replyFlag = 0;
    uint8_t subCode = 0;
    uint16_t value = 0;
    uint16_t value2 = 0;
    uint32_t inLength = 0;
    uint32_t outLength = 0;
    std::vector<uint8_t> payload;
    unsigned int timeout = 0;      // the host's time limit for the write
    std::vector<uint8_t> raw;      // the bytes as written
};

// Decodes header and payload as the bridge firmware reads them (16 little-endian header bytes,
// then exactly out-length payload bytes). On a malformed write, answers nullopt and says why.
std::optional<SimBridgeCommand> DecodeSimBridgeCommand(const uint8_t* bytes, int length,
                                                       std::string* problem);

// An FX2-bridge camera with its firmware running, as far as the bridge-command endpoints go:
// commands written to 0x04 are decoded and recorded; a command that wants an answer (in-length
// above 0) or a reply (flag 0xFF) queues in-length + 4 bytes for 0x86: the marker 0xA5, the
// answer, then 0xE1 0xE2 0xE3, so that code which uses the bytes around the answer is caught.
// Reads on 0x86 take queued bytes in order, never across two replies, and wait for their time
// limit when nothing is queued. Malformed commands are protocol violations and get no reply.
// Control requests stall. Configuration 1, interface 0 with alternate settings 0 and 1.
class SimFx2Bridge : public SimUsbPersonalityBase
{
public:
    static constexpr uint8_t CommandEndpoint = 0x04;
    static constexpr uint8_t ReplyEndpoint = 0x86;
    static constexpr uint8_t ReplyMarker = 0xA5;
    static constexpr uint8_t ReplyTrailer[3] = {0xE1, 0xE2, 0xE3};

    // The answer bytes for one command; sized to the command's in-length by the bridge (cut,
    // or filled with zeros). Called with the bridge's lock held: it must not call the bridge.
    using Responder = std::function<std::vector<uint8_t>(const SimBridgeCommand&)>;

    SimFx2Bridge(uint16_t vendorID, uint16_t productID);

    // The answer for a command code; by default 0x10, 0x11, 0x12, ...
    void SetResponder(uint8_t command, Responder responder);
    // At most this many reply bytes per read (0: as many as asked).
    void SetReplyChunk(int bytes);
    // The next `times` writes to 0x04 fail with code and are not taken.
    void FailWrites(int times, int code);
    // The read that would pass `bytes` reply bytes (counted from now) moves up to that byte and
    // fails with code; the rest of that reply is lost.
    void FailReplyAfter(int bytes, int code);
    // The next read on 0x86 succeeds with no data.
    void ZeroLengthBeforeReply();
    // Keeps no command records (for benchmarks).
    void SetRecording(bool on);
    // The firmware's functions answer the commands instead of the responders (a stalled
    // answer makes the reply read fail with LIBUSB_ERROR_PIPE) and serve the parallel-bus
    // endpoints 0x02 and 0x88. Called with the bridge's lock held for commands, without it for
    // the parallel-bus endpoints.
    void SetFunctions(std::shared_ptr<ISimFx2Functions> functions);
    // Strict: the endpoints answer only once interface 0 is claimed with alternate setting 1
    // (as on every FX2 camera), and a reply read with nothing queued is a violation that fails
    // at once with LIBUSB_ERROR_TIMEOUT instead of waiting out its time limit.
    void SetStrict(bool on);

    std::vector<SimBridgeCommand> Commands() const;
    int NmrCommands() const;
    void ClearCommands();
    int QueuedReplyBytes() const;
    // Drops every queued reply (a bridge whose firmware stops loses them).
    void ClearReplies();
    int QueuedReplies() const;

    int Control(SimControlRequest& request) override;
    SimBulkResult Bulk(SimBulkRequest& request) override;

private:
    SimBulkResult WriteCommand(SimBulkRequest& request);
    SimBulkResult ReadReply(SimBulkRequest& request);
    std::vector<uint8_t> Answer(const SimBridgeCommand& command) const;

    mutable std::mutex mutex_;
    std::map<uint8_t, Responder> responders_;
    std::vector<SimBridgeCommand> commands_;
    int nmrCommands_ = 0;
    bool recording_ = true;
    std::deque<std::vector<uint8_t>> replies_;
    size_t frontOffset_ = 0;   // bytes of the front reply already read
    int replyChunk_ = 0;
    int failWrites_ = 0;
    int failWriteCode_ = LIBUSB_ERROR_IO;
    int failReplyAfter_ = -1;  // bytes still to deliver before the failing read, -1: none
    int failReplyCode_ = LIBUSB_ERROR_IO;
    bool zeroLengthNext_ = false;
    std::shared_ptr<ISimFx2Functions> functions_;
    bool strict_ = false;
};

} // namespace VexaSim
