#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/common/Bytes.h"
#include "support/common/CallJournal.h"

namespace VexaTest {

// One answer of a fake's operation. Each fake says which fields an operation reads: ok for a
// bool result, result for an int result (a library's result code, a FlyCapture error type),
// real for a float result, bytes for what a reply delivers, values for out-parameters in order.
// Unset values read 0, so the default answer is success with zeroed outputs.
struct FakeAnswer
{
    bool ok = true;
    int64_t result = 0;
    double real = 0.0;
    WireBytes bytes;
    std::vector<int64_t> values;

    int64_t Value(size_t index) const { return index < values.size() ? values[index] : 0; }

    static FakeAnswer Ok(bool ok = true);
    static FakeAnswer Failed() { return Ok(false); }
    static FakeAnswer Reply(WireBytes bytes, bool ok = true);
    static FakeAnswer Result(int64_t result);
    static FakeAnswer Values(std::vector<int64_t> values, int64_t result = 0);
    static FakeAnswer Real(double real);
};

// A call as its hook sees it: what was journaled, and the answer about to be given, which the
// hook may change (to model the device).
struct FakeCall
{
    std::string op;
    std::vector<int64_t> ints;
    WireBytes bytes;
    FakeAnswer answer;
};

// The scripting shared by the device and wrapper fakes. Every call is journaled as
// "<label>.<op>" with its numbers and bytes (into the given journal, or one of the script's
// own), so tests see the stamps and whether the I/O lock was held. Then the call's answer is
// chosen:
//   1. a failure asked for with FailNext(op, k) (the failure answer: ok false, result 1, unless
//      SetFailure says otherwise);
//   2. the next answer queued with Push for the call's key;
//   3. the default of the key (SetDefault), else success with zeroed outputs.
// The key is the op, or a finer one a fake names (the request of a vendor request).
// Last, the hook set with OnCall(op, fn) runs on the calling thread with the call and its
// answer: it may block on a latch, record, or change the answer. A wait passed as an argument
// is journaled, never spent.
//
// Thread-safe; the hook runs without the script's lock held, so it may call the script (and
// the fake) again.
class FakeScript
{
public:
    explicit FakeScript(CallJournal* journal, std::string label);
    FakeScript(const FakeScript&) = delete;
    FakeScript& operator=(const FakeScript&) = delete;

    CallJournal& Journal() { return *journal_; }
    const std::string& Label() const { return label_; }

    void Push(const std::string& key, FakeAnswer answer);
    void SetDefault(const std::string& key, FakeAnswer answer);
    void SetFailure(const std::string& op, FakeAnswer answer);
    // The next k calls of op fail (k <= 0 drops failures asked for before).
    void FailNext(const std::string& op, int k = 1);
    // A null hook removes it.
    void OnCall(const std::string& op, std::function<void(FakeCall&)> hook);

    // For the fake: journals the call and answers it (see the class comment).
    FakeAnswer Call(const std::string& op, std::vector<int64_t> ints = {}, WireBytes bytes = {},
                    const std::string& key = "");
    // For the fake: the next answer of key without journaling, for the second reply of one
    // call. A failure asked for op counts here too.
    FakeAnswer Next(const std::string& op, const std::string& key = "");

    // Calls of op journaled by this fake.
    size_t Count(const std::string& op) const;
    std::vector<JournalEntry> Entries(const std::string& op) const;

private:
    FakeAnswer Choose(const std::string& op, const std::string& key);

    std::unique_ptr<CallJournal> ownJournal_;
    CallJournal* journal_;
    std::string label_;

    mutable std::mutex mutex_;
    std::map<std::string, std::vector<FakeAnswer>> queued_;
    std::map<std::string, FakeAnswer> defaults_;
    std::map<std::string, FakeAnswer> failures_;
    std::map<std::string, int> failNext_;
    std::map<std::string, std::function<void(FakeCall&)>> hooks_;
};

// Copies up to n bytes of a reply into buffer, leaving the rest as it was, and answers how many
// came. An empty reply (the default answer) stands for n zero bytes; a short reply needs at
// least one byte.
int CopyReply(const WireBytes& reply, unsigned char* buffer, int n);

// The bytes at data, or none for null data or a count <= 0.
WireBytes BytesOf(const unsigned char* data, int n);

}   // namespace VexaTest
