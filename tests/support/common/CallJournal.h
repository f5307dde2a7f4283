#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatformSleep.h"
#include "support/common/Bytes.h"

namespace VexaTest {

class FakeCameraIO;

// One call a fake received, as the journal kept it.
struct JournalEntry
{
    uint64_t sequence = 0;   // from 1, in the order the journal took the calls
    std::chrono::steady_clock::time_point stamp;   // the real clock, never the library's counter
    std::thread::id thread;
    std::string fake;   // the fake's label
    std::string op;   // the operation as its interface spells it
    std::vector<int64_t> ints;
    WireBytes bytes;
    bool ioHeld = false;   // the bound FakeCameraIO was held by the calling thread

    // "fake.op(1, 2)"
    std::string Describe() const;
};

// The shared record of the calls that test fakes receive: several fakes may write into one
// journal, so that a test sees the order of calls across them (a command device, a camera, a
// sleep). Thread-safe; entries are numbered and stamped under the journal's lock, so sequence
// numbers are unique and increasing and the stamps of one thread never go back.
//
// Bound to a FakeCameraIO, every entry tells whether the calling thread held that I/O lock. In
// strict mode (RequireIO) a call made without it is a violation: the journal fails the test
// that owns it, when it is checked or destroyed, unless the test announced the violation with
// ExpectViolation.
class CallJournal
{
public:
    CallJournal() = default;
    explicit CallJournal(FakeCameraIO* io) : io_(io) {}
    // Checks the violations (see CheckViolations).
    ~CallJournal();
    CallJournal(const CallJournal&) = delete;
    CallJournal& operator=(const CallJournal&) = delete;

    void BindIO(FakeCameraIO* io);
    void RequireIO(bool on);

    // Keeps one entry; answers its sequence number.
    uint64_t Record(const std::string& fake, const std::string& op, std::vector<int64_t> ints = {},
                    WireBytes bytes = {});

    // Entries whose op is op, or whose "fake.op" is op.
    std::vector<JournalEntry> Entries() const;
    std::vector<JournalEntry> Entries(const std::string& op) const;
    size_t Count(const std::string& op) const;
    size_t Size() const;
    // The ops of all entries in order ("Sleep" entries included).
    std::vector<std::string> Ops() const;
    // Waits until at least n entries match op; false after timeoutMs without.
    bool WaitForCount(const std::string& op, size_t n, int timeoutMs) const;
    // Forgets the entries (not the violations); sequence numbers go on.
    void Clear();

    // While the returned recorder lives on the calling thread, every sleep that thread asks for
    // is journaled as op "Sleep" with its milliseconds, instead of being spent.
    std::unique_ptr<VexaCore::Platform::ScopedSleepRecorder>
    CaptureSleeps(const std::string& fake = "Platform");

    // A violation whose text contains fragment is expected.
    void ExpectViolation(const std::string& fragment);
    std::vector<std::string> Violations() const;
    // Fails the current test for every violation not announced and every announced one that did
    // not happen, then forgets both.
    void CheckViolations();

private:
    static bool Matches(const JournalEntry& entry, const std::string& op);

    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    FakeCameraIO* io_ = nullptr;
    bool requireIO_ = false;
    uint64_t next_ = 1;
    std::vector<JournalEntry> entries_;
    std::vector<std::string> violations_;
    std::vector<std::string> expected_;
};

}   // namespace VexaTest
