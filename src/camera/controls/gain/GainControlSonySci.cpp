/*
 * Reads and rewrites the camera's gain block by polling. GetGain and SetGain both loop over
 * Request, which runs DoRequest as one I/O task and leaves the answer in the caller's block.
 * GetGain decodes the first answer it gets, while SetGain waits for two matching valid blocks,
 * patches four bytes and sends the whole block through DoWrite. No block is kept between calls, so
 * a write starts from what the camera has just reported.
 */
#include "camera/controls/gain/GainControlSonySci.h"

#include "camera/controls/ControlResult.h"
#include "camera/controls/OutValue.h"
#include "core/deferred/ICameraIO.h"
#include "core/deferred/Task1.h"
#include "core/threading/ThreadSleeper.h"
#include "device/fx2/ISciCamDevice.h"

namespace VexaCore {

namespace {

constexpr unsigned char NotAnswered = 1;
constexpr size_t NormalAt = 4;
constexpr size_t PreviewAt = 12;
constexpr size_t SecondMarkerAt = 8;
constexpr int OffsetMiddle = 257;
constexpr int OffsetSpan = 512;

// The bytes widen to int before the shift, so the high byte is not lost: 0x01, 0x02 gives 258. The
// caller keeps at + 1 inside the block.
int Big16(const GainControlSonySci::Block& block, size_t at)
{
    return block[at] << 8 | block[at + 1];
}

void PutBig16(unsigned char* out, int value)
{
    out[0] = static_cast<unsigned char>(value >> 8 & 0xFF);
    out[1] = static_cast<unsigned char>(value & 0xFF);
}

}   // namespace

GainControlSonySci::GainControlSonySci(ICameraIO* io, ISciCamDevice* channel)
    : io_(io), channel_(channel)
{}

// Maps 1 to 512 one-to-one onto codes 0 to 511: 257 gives 0, 512 gives 255, 256 gives 256 and 1
// gives 511. SetGain checks the range first.
int GainControlSonySci::EncodeOffset(int offset)
{
    return offset >= OffsetMiddle ? offset - OffsetMiddle : OffsetSpan - offset;
}

// Undoes EncodeOffset, splitting at 255 because the upper offsets fill codes 0 to 255: 255 gives
// 512, 256 gives 256, 511 gives 1.
int GainControlSonySci::DecodeOffset(int code)
{
    return code <= 255 ? code + OffsetMiddle : OffsetSpan - code;
}

bool GainControlSonySci::IsValid(const Block& block)
{
    // A zero high byte with a low byte up to 63 confines both gains to 0 to 63. The offset codes
    // are not tested.
    return block[0] != NotAnswered && Big16(block, 0) == Marker &&
        Big16(block, SecondMarkerAt) == Marker && block[NormalAt] == 0 &&
        block[NormalAt + 1] <= MaxGain && block[PreviewAt] == 0 && block[PreviewAt + 1] <= MaxGain;
}

bool GainControlSonySci::DoRequest(Block* block)
{
    return channel_ != nullptr &&
        channel_->Command(ReadOpcode, nullptr, 0, block->data(), BlockBytes);
}

bool GainControlSonySci::DoWrite(const Block& block)
{
    unsigned char payload[2 + BlockBytes] = {};
    for (int i = 0; i < BlockBytes; ++i)
        payload[2 + i] = block[static_cast<size_t>(i)];
    return channel_ != nullptr &&
        channel_->Command(WriteOpcode, payload, sizeof payload, nullptr, 0);
}

void GainControlSonySci::Request(Block* block)
{
    *block = Block{};
    (*block)[0] = NotAnswered;
    ICameraIO::PerformTask(
        io_,
        new Task1<GainControlSonySci, bool, Block*>(this, &GainControlSonySci::DoRequest, block),
        true);
}

int GainControlSonySci::GetGain(bool preview, int* gain, int* offset)
{
    Block block{};
    // The camera answers with a first byte of 1 until it has its block ready.
    for (int request = 0; request < ReadTries; ++request) {
        Request(&block);
        if (block[0] == NotAnswered)
            continue;
        // Preview reads its gain at byte 12 and its offset code at 14; normal uses 4 and 6.
        const size_t at = preview ? PreviewAt : NormalAt;
        SetOut(gain, Big16(block, at));
        SetOut(offset, DecodeOffset(Big16(block, at + 2)));
        return ControlResult::Success;
    }
    // The camera is asked once more, and the operation ends whatever that answer says: the
    // camera sees the same number of requests as ever.
    Request(&block);
    return ControlResult::NoValidReply;
}

int GainControlSonySci::SetGain(bool preview, int gain, int offset)
{
    // The cast turns a negative gain into a huge unsigned value, so one comparison refuses both
    // ends, before any traffic.
    if (static_cast<unsigned>(gain) > MaxGain || offset < MinOffset || offset > MaxOffset)
        return ControlResult::BadArgument;

    Block previous{};
    bool havePrevious = false;
    for (int request = 0; request < SetTries; ++request) {
        Block block{};
        Request(&block);
        ThreadSleeper::SleepMS(SetPauseMs);
        if (!IsValid(block))
            continue;
        // The whole block must match, so the earliest write follows the second request. Answers A,
        // B, B write after the third.
        if (havePrevious && block == previous) {
            const size_t at = preview ? PreviewAt : NormalAt;
            // Just the chosen mode's gain and offset change; the other mode's setting goes back as
            // it was read.
            PutBig16(block.data() + at, gain);
            PutBig16(block.data() + at + 2, EncodeOffset(offset));
            // The camera does not answer the write; its result tells nothing more.
            ICameraIO::PerformTask(io_,
                                   new Task1<GainControlSonySci, bool, Block>(
                                       this, &GainControlSonySci::DoWrite, block),
                                   true);
            return ControlResult::Success;
        }
        previous = block;
        havePrevious = true;
    }
    return ControlResult::NoValidReply;
}

}   // namespace VexaCore
