#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "device/fx2/IParDevice.h"
#include "support/devices/FakeScript.h"

namespace VexaTest {

// The FX2 parallel bus for the parts above it (the Zelk command path, the FX2 image download).
// Init (index), InitUsingArray (type), SetTimeout (ms) are journaled and scripted; Out journals
// its count, its wait flag and its 2 x count bytes; In journals its count.
//
// In takes, in this order: a word block queued with PushBlock (copied; a block shorter than
// count words is copied as far as it goes and answers false), else the frame source (a test
// function, or SetFrame's words served in order across reads), else zeros. While reads are
// held (HoldIn), In waits before it takes anything.
class FakeParDevice : public VexaCore::IParDevice
{
public:
    // Fills count words into buffer; answers the read's verdict.
    using FrameSource = std::function<bool(unsigned char* buffer, unsigned int count)>;

    explicit FakeParDevice(CallJournal* journal = nullptr, std::string label = "Par");

    bool Init(int index) override;
    bool InitUsingArray(VexaCore::ParModeInitDataType type) override;
    bool Out(const unsigned char* data, unsigned int count, bool wait) override;
    bool In(unsigned char* buffer, unsigned int count) override;
    bool SetTimeout(unsigned short ms) override;

    void PushBlock(const std::vector<uint16_t>& words, bool ok = true);
    void SetFrameSource(FrameSource source);
    // A source that serves these words in order; past their end a read is short (false).
    void SetFrame(std::vector<uint16_t> words);
    void HoldIn(bool hold);
    // True once an In waits at the hold; false after timeoutMs without.
    bool WaitUntilInHeld(int timeoutMs);

    // The words of every Out, in order.
    std::vector<std::vector<uint16_t>> Written() const;
    FakeScript& Script() { return script_; }

private:
    FakeScript script_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    FrameSource source_;
    bool held_ = false;
    int waiting_ = 0;
    std::vector<std::vector<uint16_t>> written_;
};

}   // namespace VexaTest
