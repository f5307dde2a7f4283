/*
 * Collects the calls of several fakes in one vector behind a single mutex and hands out copies, so
 * a test can read while other threads go on recording. Each recorded call is numbered, checked
 * against the bound I/O lock and announced to waiting threads. In strict mode a call without the
 * lock also leaves a violation text, which is compared with the announced fragments only when the
 * violations are checked.
 */
#include "support/common/CallJournal.h"

#include <gtest/gtest.h>

#include "support/common/FakeCameraIO.h"

namespace VexaTest {

// Gives the number of bytes, not their contents: ints {1, 2} and three bytes for op "B" of fake
// "A" become "A.B(1, 2, 3 bytes)".
std::string JournalEntry::Describe() const
{
    std::string text = fake + "." + op + "(";
    for (size_t i = 0; i < ints.size(); ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(ints[i]);
    if (!bytes.empty())
        text += (ints.empty() ? "" : ", ") + std::to_string(bytes.size()) + " bytes";
    return text + ")";
}

CallJournal::~CallJournal()
{
    // An earlier explicit check has emptied both lists, so nothing is reported twice here.
    CheckViolations();
}

void CallJournal::BindIO(FakeCameraIO* io)
{
    std::lock_guard<std::mutex> hold(mutex_);
    io_ = io;
}

void CallJournal::RequireIO(bool on)
{
    std::lock_guard<std::mutex> hold(mutex_);
    requireIO_ = on;
}

uint64_t CallJournal::Record(const std::string& fake, const std::string& op,
                             std::vector<int64_t> ints, WireBytes bytes)
{
    JournalEntry entry;
    entry.thread = std::this_thread::get_id();
    entry.fake = fake;
    entry.op = op;
    entry.ints = std::move(ints);
    entry.bytes = std::move(bytes);

    std::lock_guard<std::mutex> hold(mutex_);
    // The question concerns the calling thread, so it has to be asked here, on the thread that
    // made the call.
    entry.ioHeld = io_ != nullptr && io_->HeldByCurrentThread();
    // Number, stamp and append share one locked section, which keeps the vector in sequence order.
    entry.sequence = next_++;
    entry.stamp = std::chrono::steady_clock::now();
    if (requireIO_ && !entry.ioHeld)
        violations_.push_back(entry.Describe() + " called without the I/O lock");
    // The violation text is built before this move, which takes the strings out of entry.
    entries_.push_back(std::move(entry));
    added_.notify_all();
    return entries_.back().sequence;
}

bool CallJournal::Matches(const JournalEntry& entry, const std::string& op)
{
    // "Sleep" selects the sleeps of every fake, "Platform.Sleep" only those recorded under
    // "Platform".
    return entry.op == op || entry.fake + "." + entry.op == op;
}

std::vector<JournalEntry> CallJournal::Entries() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return entries_;
}

std::vector<JournalEntry> CallJournal::Entries(const std::string& op) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<JournalEntry> selected;
    for (const JournalEntry& entry : entries_)
        if (Matches(entry, op))
            selected.push_back(entry);
    return selected;
}

size_t CallJournal::Count(const std::string& op) const
{
    // Entries takes the mutex itself, so this must not be called with it held.
    return Entries(op).size();
}

size_t CallJournal::Size() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return entries_.size();
}

std::vector<std::string> CallJournal::Ops() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::string> ops;
    for (const JournalEntry& entry : entries_)
        ops.push_back(entry.op);
    return ops;
}

bool CallJournal::WaitForCount(const std::string& op, size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> hold(mutex_);
    // The predicate runs before the first wait, so entries already present count. It recounts from
    // scratch each time, so a Clear during the wait lowers the count.
    return added_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] {
        size_t count = 0;
        for (const JournalEntry& entry : entries_)
            count += Matches(entry, op) ? 1 : 0;
        return count >= n;
    });
}

void CallJournal::Clear()
{
    std::lock_guard<std::mutex> hold(mutex_);
    entries_.clear();
}

std::unique_ptr<VexaCore::Platform::ScopedSleepRecorder>
CallJournal::CaptureSleeps(const std::string& fake)
{
    // The callback keeps a pointer to this journal, so the journal must outlive the returned
    // recorder.
    return std::make_unique<VexaCore::Platform::ScopedSleepRecorder>(
        [this, fake](int ms) { Record(fake, "Sleep", {ms}); });
}

void CallJournal::ExpectViolation(const std::string& fragment)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // The order does not matter: a fragment may be announced before or after its violation, as
    // long as it precedes the check.
    expected_.push_back(fragment);
}

std::vector<std::string> CallJournal::Violations() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return violations_;
}

void CallJournal::CheckViolations()
{
    std::vector<std::string> violations;
    std::vector<std::string> expected;
    {
        // Swapping empties both lists for the next check and lets the failures be reported without
        // holding the mutex.
        std::lock_guard<std::mutex> hold(mutex_);
        violations.swap(violations_);
        expected.swap(expected_);
    }
    // Matching is not one to one: a single fragment "without the I/O lock" covers any number of
    // such violations, and one violation can satisfy several fragments.
    std::vector<bool> seen(expected.size(), false);
    for (const std::string& violation : violations) {
        bool announced = false;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (violation.find(expected[i]) != std::string::npos) {
                seen[i] = true;
                announced = true;
            }
        }
        if (!announced)
            ADD_FAILURE() << "call journal violation: " << violation;
    }
    for (size_t i = 0; i < expected.size(); ++i)
        if (!seen[i])
            ADD_FAILURE() << "expected call journal violation did not happen: " << expected[i];
}

}   // namespace VexaTest
