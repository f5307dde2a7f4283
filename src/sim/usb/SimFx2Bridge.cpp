/*
 * Simulates the command and reply endpoints of a running bridge. A bulk write is decoded into one
 * command, answered by the attached functions or else by a responder or a default pattern, and the
 * framed reply is queued; reads on the reply endpoint then drain that queue piece by piece.
 * Parallel-bus endpoints go straight to the functions. The queue, the read offset into its front
 * entry and the armed faults share one non-recursive mutex, so code called during a command must
 * not call back into methods that lock it.
 */
#include "sim/usb/SimFx2Bridge.h"

#include <algorithm>
#include <cstring>

namespace VexaSim {

namespace {

constexpr int HeaderBytes = 16;
constexpr uint8_t ParallelOutEndpoint = 0x02;
constexpr uint8_t ParallelInEndpoint = 0x88;

// A queued reply is never empty (marker and trailer alone are 4 bytes), so an empty one stands
// for a stalled reply.
bool IsStall(const std::vector<uint8_t>& reply)
{
    return reply.empty();
}

// Starts at the highest byte and shifts down to the first: 0x34, 0x12 gives 0x1234. The result
// holds at most four bytes.
uint32_t LittleEndian(const uint8_t* bytes, int count)
{
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

} // namespace

std::optional<SimBridgeCommand> DecodeSimBridgeCommand(const uint8_t* bytes, int length,
                                                       std::string* problem)
{
    // Must come first, since the decoding below reads all 16 bytes without further checks.
    if (length < HeaderBytes) {
        *problem = "a bridge command of " + std::to_string(length) +
                   " bytes, shorter than its 16-byte header";
        return std::nullopt;
    }
    SimBridgeCommand command;
    command.command = bytes[0];
    command.sequence = bytes[1];
    command.replyFlag = bytes[2];
    command.subCode = bytes[3];
    command.value = static_cast<uint16_t>(LittleEndian(bytes + 4, 2));
    command.value2 = static_cast<uint16_t>(LittleEndian(bytes + 6, 2));
    command.inLength = LittleEndian(bytes + 8, 4);
    command.outLength = LittleEndian(bytes + 12, 4);
    if (command.replyFlag != 0x00 && command.replyFlag != 0xFF) {
        *problem = "a bridge command with reply flag " + std::to_string(command.replyFlag);
        return std::nullopt;
    }
    // A 20-byte write must announce exactly 4 payload bytes. The sum is made in 64 bits so that a
    // huge out-length cannot wrap round to a small number.
    if (static_cast<uint64_t>(length) != HeaderBytes + static_cast<uint64_t>(command.outLength)) {
        *problem = "a bridge command of " + std::to_string(length) + " bytes announcing " +
                   std::to_string(command.outLength) + " payload bytes";
        return std::nullopt;
    }
    command.payload.assign(bytes + HeaderBytes, bytes + length);
    command.raw.assign(bytes, bytes + length);
    return command;
}

SimFx2Bridge::SimFx2Bridge(uint16_t vendorID, uint16_t productID)
    : SimUsbPersonalityBase("FX2 bridge", vendorID, productID)
{
    SimUsbLayout layout;
    layout.configurations = {1};
    layout.interfaces = {{0, {0, 1}}};
    SetLayout(layout);
}

void SimFx2Bridge::SetResponder(uint8_t command, Responder responder)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Replaces an earlier responder for the same code. Responders are consulted only while no
    // functions are attached.
    responders_[command] = std::move(responder);
}

void SimFx2Bridge::SetReplyChunk(int bytes)
{
    std::lock_guard<std::mutex> hold(mutex_);
    replyChunk_ = bytes;
}

void SimFx2Bridge::FailWrites(int times, int code)
{
    std::lock_guard<std::mutex> hold(mutex_);
    failWrites_ = times;
    failWriteCode_ = code;
}

void SimFx2Bridge::FailReplyAfter(int bytes, int code)
{
    std::lock_guard<std::mutex> hold(mutex_);
    failReplyAfter_ = bytes;
    failReplyCode_ = code;
}

void SimFx2Bridge::ZeroLengthBeforeReply()
{
    std::lock_guard<std::mutex> hold(mutex_);
    zeroLengthNext_ = true;
}

void SimFx2Bridge::SetRecording(bool on)
{
    std::lock_guard<std::mutex> hold(mutex_);
    recording_ = on;
}

void SimFx2Bridge::SetFunctions(std::shared_ptr<ISimFx2Functions> functions)
{
    std::lock_guard<std::mutex> hold(mutex_);
    functions_ = std::move(functions);
}

void SimFx2Bridge::SetStrict(bool on)
{
    std::lock_guard<std::mutex> hold(mutex_);
    strict_ = on;
}

int SimFx2Bridge::QueuedReplies() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(replies_.size());
}

std::vector<SimBridgeCommand> SimFx2Bridge::Commands() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return commands_;
}

int SimFx2Bridge::NmrCommands() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return nmrCommands_;
}

void SimFx2Bridge::ClearCommands()
{
    std::lock_guard<std::mutex> hold(mutex_);
    // The running total in nmrCommands_ is kept, so NmrCommands can exceed the number of records.
    commands_.clear();
}

void SimFx2Bridge::ClearReplies()
{
    std::lock_guard<std::mutex> hold(mutex_);
    replies_.clear();
    // Without this the next reply would be read from the middle.
    frontOffset_ = 0;
}

int SimFx2Bridge::QueuedReplyBytes() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    size_t bytes = 0;
    for (const auto& reply : replies_)
        bytes += reply.size();
    // Only the front reply can be partly read. With in-length 2 a reply has 6 bytes, so after a
    // read of 4 this gives 2. A queued stall adds nothing here, though QueuedReplies counts it.
    return static_cast<int>(bytes - frontOffset_);
}

int SimFx2Bridge::Control(SimControlRequest& /*request*/)
{
    return LIBUSB_ERROR_PIPE;
}

SimBulkResult SimFx2Bridge::Bulk(SimBulkRequest& request)
{
    // A copy of the pointer keeps the functions alive during a parallel-bus transfer, which runs
    // after the lock is released, even if SetFunctions replaces them meanwhile.
    std::shared_ptr<ISimFx2Functions> functions;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        functions = functions_;
        if (strict_ && (!request.handle.HasClaimed(0) || request.handle.AltSetting(0) != 1)) {
            if (SimDeviceLink* link = Link())
                link->Violation("bulk transfer on endpoint " + std::to_string(request.endpoint) +
                                " without interface 0 in alternate setting 1");
            return SimBulkResult::Done(LIBUSB_ERROR_IO);
        }
    }
    if (request.endpoint == CommandEndpoint)
        return WriteCommand(request);
    if (request.endpoint == ReplyEndpoint)
        return ReadReply(request);
    if (functions != nullptr && request.endpoint == ParallelOutEndpoint)
        return functions->WriteData(request);
    if (functions != nullptr && request.endpoint == ParallelInEndpoint)
        return functions->ReadData(request);
    return SimBulkResult::Pending();   // nothing ever moves on the other endpoints
}

SimBulkResult SimFx2Bridge::WriteCommand(SimBulkRequest& request)
{
    std::string problem;
    bool replied = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // An injected failure leaves the transferred count alone, and the command is neither
        // decoded nor counted.
        if (failWrites_ > 0) {
            --failWrites_;
            return SimBulkResult::Done(failWriteCode_);
        }
        // One write is one command, so all its bytes are taken at once. A malformed one is taken
        // too: the host sees a successful write and the violation goes to the link.
        int length = request.Room();
        const uint8_t* bytes = request.data + request.transferred;
        request.transferred += length;
        std::optional<SimBridgeCommand> command = DecodeSimBridgeCommand(bytes, length, &problem);
        if (command) {
            command->timeout = request.timeout;
            ++nmrCommands_;
            SimFx2Answer answer;
            if (functions_ != nullptr) {
                // Runs with mutex_ held, and the board takes its own lock inside. The order is
                // bridge, then board; a thread that holds the board's lock and calls a locking
                // bridge method could deadlock.
                answer = functions_->Execute(*command, Descriptor().bcdUSB == 0x0200);
                answer.bytes.resize(command->inLength, 0);
            }
            // A stall is queued only if the host expects a reply; for other commands it is
            // dropped.
            if ((command->inLength > 0 || command->replyFlag == 0xFF) && answer.stall) {
                replies_.emplace_back();   // a stall
                replied = true;
            } else if (command->inLength > 0 || command->replyFlag == 0xFF) {
                std::vector<uint8_t> reply;
                // Four extra bytes hold the marker and the trailer. With the default answer and
                // in-length 2 the reply is A5 10 11 E1 E2 E3; with flag 0xFF and in-length 0 it is
                // A5 E1 E2 E3.
                reply.reserve(command->inLength + 4);
                reply.push_back(ReplyMarker);
                if (functions_ == nullptr)
                    answer.bytes = Answer(*command);
                reply.insert(reply.end(), answer.bytes.begin(), answer.bytes.end());
                reply.insert(reply.end(), std::begin(ReplyTrailer), std::end(ReplyTrailer));
                replies_.push_back(std::move(reply));
                replied = true;
            }
            // Recording comes last because it moves the command away.
            if (recording_)
                commands_.push_back(std::move(*command));
        }
    }
    // The link is called only after the lock is released, as a waiting read that is kicked needs
    // the same mutex.
    SimDeviceLink* link = Link();
    if (!problem.empty() && link != nullptr)
        link->Violation(problem);
    if (replied && link != nullptr)
        link->Kick();
    return SimBulkResult::Done();
}

// Called from WriteCommand with mutex_ held, which guards the responder map.
std::vector<uint8_t> SimFx2Bridge::Answer(const SimBridgeCommand& command) const
{
    std::vector<uint8_t> answer;
    auto responder = responders_.find(command.command);
    if (responder != responders_.end()) {
        answer = responder->second(command);
    } else {
        // The pattern wraps at a byte: index 239 gives 0xFF and index 240 gives 0x00.
        for (uint32_t i = 0; i < command.inLength; ++i)
            answer.push_back(static_cast<uint8_t>(0x10 + i));
    }
    answer.resize(command.inLength, 0);
    return answer;
}

SimBulkResult SimFx2Bridge::ReadReply(SimBulkRequest& request)
{
    std::unique_lock<std::mutex> hold(mutex_);
    // Tested before the queue, so the empty read succeeds even in strict mode with nothing queued,
    // and a waiting reply stays whole for the next read.
    if (zeroLengthNext_) {
        zeroLengthNext_ = false;
        return SimBulkResult::Done();
    }
    if (replies_.empty() && strict_) {
        // The lock is released before the link is told, and nothing below uses the queue on this
        // path.
        hold.unlock();
        if (SimDeviceLink* link = Link())
            link->Violation("reply read on endpoint 0x86 with no reply queued");
        return SimBulkResult::Done(LIBUSB_ERROR_TIMEOUT);
    }
    if (replies_.empty())
        return SimBulkResult::Pending();
    std::vector<uint8_t>& front = replies_.front();
    // A stall is used up by one read, whatever its size, and the reply behind it moves to the
    // front.
    if (IsStall(front)) {
        replies_.pop_front();
        return SimBulkResult::Done(LIBUSB_ERROR_PIPE);
    }
    // The read is bounded by what remains of the front reply, so a following reply needs a read of
    // its own.
    int count = std::min(request.Room(), static_cast<int>(front.size() - frontOffset_));
    if (replyChunk_ > 0)
        count = std::min(count, replyChunk_);
    // Only a read that would pass the limit fails; one that ends on it succeeds. With a limit of 4
    // and reads of 3 on a 6-byte reply, the first read delivers 3 and leaves 1, the second
    // delivers 1 and fails, and the last 2 bytes are lost.
    bool fail = failReplyAfter_ >= 0 && count > failReplyAfter_;
    if (fail)
        count = failReplyAfter_;
    std::memcpy(request.data + request.transferred, front.data() + frontOffset_,
                static_cast<size_t>(count));
    request.transferred += count;
    frontOffset_ += static_cast<size_t>(count);
    if (failReplyAfter_ >= 0)
        failReplyAfter_ -= count;
    // The offset belongs to the front reply, so it is reset whenever that reply is removed.
    if (fail || frontOffset_ == front.size()) {
        replies_.pop_front();
        frontOffset_ = 0;
    }
    if (fail) {
        // Disarms the fault, so later replies are read normally.
        failReplyAfter_ = -1;
        return SimBulkResult::Done(failReplyCode_);
    }
    return SimBulkResult::Done();
}

} // namespace VexaSim
