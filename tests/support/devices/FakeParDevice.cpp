/*
 * Stands in for a parallel bus that moves 16-bit words, low byte first. Out keeps its words in
 * written_ and journals the raw bytes; In takes a scripted reply or asks the installed source. One
 * mutex guards the source, the hold flag, the count of waiting reads and the written words, and
 * changed_ signals both holding and releasing. Script calls and sources run outside that mutex.
 */
#include "support/devices/FakeParDevice.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

namespace VexaTest {

FakeParDevice::FakeParDevice(CallJournal* journal, std::string label)
    : script_(journal, std::move(label))
{}

bool FakeParDevice::Init(int index)
{
    return script_.Call("Init", {index}).ok;
}

bool FakeParDevice::InitUsingArray(VexaCore::ParModeInitDataType type)
{
    return script_.Call("InitUsingArray", {static_cast<int64_t>(type)}).ok;
}

bool FakeParDevice::SetTimeout(unsigned short ms)
{
    return script_.Call("SetTimeout", {ms}).ok;
}

bool FakeParDevice::Out(const unsigned char* data, unsigned int count, bool wait)
{
    WireBytes bytes = BytesOf(data, static_cast<int>(2 * count));
    {
        // The words are stored before the script is called, so an Out hook can already find them
        // through Written, and an Out that is scripted to fail is recorded too. Bytes 0x34, 0x12
        // become the word 0x1234.
        std::vector<uint16_t> words;
        for (size_t i = 0; i + 1 < bytes.size(); i += 2)
            words.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
        std::lock_guard<std::mutex> hold(mutex_);
        written_.push_back(std::move(words));
    }
    return script_.Call("Out", {count, wait}, std::move(bytes)).ok;
}

bool FakeParDevice::In(unsigned char* buffer, unsigned int count)
{
    // The scripted answer is taken before the hold, so a block pushed while this read waits goes
    // to a later read. The source is picked up after the hold and may still be replaced meanwhile.
    const FakeAnswer reply = script_.Call("In", {count});
    FrameSource source;
    {
        std::unique_lock<std::mutex> hold(mutex_);
        // The mutex is released only inside the wait below, so WaitUntilInHeld cannot see this
        // count raised before the read is really parked.
        ++waiting_;
        changed_.notify_all();
        changed_.wait(hold, [&] { return !held_; });
        --waiting_;
        source = source_;
    }
    const int bytes = static_cast<int>(2 * count);
    // The source is used only for a successful reply without bytes. With no source, that same
    // reply zeroes the buffer and succeeds.
    if (!reply.bytes.empty() || !source || !reply.ok)
        return reply.ok && CopyReply(reply.bytes, buffer, bytes) == bytes;
    return source(buffer, count);
}

void FakeParDevice::PushBlock(const std::vector<uint16_t>& words, bool ok)
{
    WireBytes bytes;
    for (uint16_t word : words) {
        bytes.push_back(static_cast<unsigned char>(word));
        bytes.push_back(static_cast<unsigned char>(word >> 8));
    }
    script_.Push("In", FakeAnswer::Reply(std::move(bytes), ok));
}

void FakeParDevice::SetFrameSource(FrameSource source)
{
    std::lock_guard<std::mutex> hold(mutex_);
    source_ = std::move(source);
}

void FakeParDevice::SetFrame(std::vector<uint16_t> words)
{
    auto frame = std::make_shared<std::vector<uint16_t>>(std::move(words));
    // In copies the std::function before calling it, so the position is shared between copies;
    // otherwise each read would restart at the first word. With 5 words and reads of 3, the first
    // read gets 3 and succeeds, the second gets 2 and fails, and the rest of its buffer is
    // unchanged.
    auto position = std::make_shared<size_t>(0);
    SetFrameSource([frame, position](unsigned char* buffer, unsigned int count) {
        const size_t n = std::min<size_t>(count, frame->size() - *position);
        for (size_t i = 0; i < n; ++i) {
            const uint16_t word = (*frame)[*position + i];
            buffer[2 * i] = static_cast<unsigned char>(word);
            buffer[2 * i + 1] = static_cast<unsigned char>(word >> 8);
        }
        *position += n;
        return n == count;
    });
}

void FakeParDevice::HoldIn(bool on)
{
    std::lock_guard<std::mutex> hold(mutex_);
    held_ = on;
    changed_.notify_all();
}

bool FakeParDevice::WaitUntilInHeld(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return held_ && waiting_ > 0; });
}

std::vector<std::vector<uint16_t>> FakeParDevice::Written() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return written_;
}

}   // namespace VexaTest
