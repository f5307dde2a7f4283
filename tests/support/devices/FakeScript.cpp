/*
 * Chooses and journals the answers for the fakes built on it. Tests load queues, defaults,
 * failures and hooks; Call records the operation, lets Choose pick an answer under the mutex, then
 * runs the hook on it unlocked. Next shares the same choice but skips the journal and the hook.
 * CopyReply and BytesOf convert between raw buffers and byte lists.
 */
#include "support/devices/FakeScript.h"

#include <algorithm>
#include <cstring>

namespace VexaTest {

FakeAnswer FakeAnswer::Ok(bool ok)
{
    FakeAnswer answer;
    answer.ok = ok;
    return answer;
}

FakeAnswer FakeAnswer::Reply(WireBytes bytes, bool ok)
{
    FakeAnswer answer;
    answer.ok = ok;
    answer.bytes = std::move(bytes);
    return answer;
}

FakeAnswer FakeAnswer::Result(int64_t result)
{
    FakeAnswer answer;
    answer.result = result;
    return answer;
}

FakeAnswer FakeAnswer::Values(std::vector<int64_t> values, int64_t result)
{
    FakeAnswer answer;
    answer.values = std::move(values);
    answer.result = result;
    return answer;
}

FakeAnswer FakeAnswer::Real(double real)
{
    FakeAnswer answer;
    answer.real = real;
    return answer;
}

// A null journal makes the script own one. ownJournal_ must stay declared before journal_, because
// members initialize in declaration order and journal_ takes its pointer.
FakeScript::FakeScript(CallJournal* journal, std::string label)
    : ownJournal_(journal == nullptr ? std::make_unique<CallJournal>() : nullptr),
      journal_(journal == nullptr ? ownJournal_.get() : journal),
      label_(std::move(label))
{}

void FakeScript::Push(const std::string& key, FakeAnswer answer)
{
    std::lock_guard<std::mutex> hold(mutex_);
    queued_[key].push_back(std::move(answer));
}

void FakeScript::SetDefault(const std::string& key, FakeAnswer answer)
{
    std::lock_guard<std::mutex> hold(mutex_);
    defaults_[key] = std::move(answer);
}

// This only shapes the failure answer; nothing fails until FailNext sets a count.
void FakeScript::SetFailure(const std::string& op, FakeAnswer answer)
{
    std::lock_guard<std::mutex> hold(mutex_);
    failures_[op] = std::move(answer);
}

void FakeScript::FailNext(const std::string& op, int k)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // The count replaces an earlier one instead of adding to it.
    failNext_[op] = std::max(k, 0);
}

void FakeScript::OnCall(const std::string& op, std::function<void(FakeCall&)> hook)
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (hook)
        hooks_[op] = std::move(hook);
    else
        hooks_.erase(op);
}

// Callers must hold mutex_, since choosing uses up failures and queued answers. Failures count per
// op, queues per key: after FailNext("In", 2) with one answer queued, calls 1 and 2 fail, call 3
// takes the queued answer and call 4 gets the default.
FakeAnswer FakeScript::Choose(const std::string& op, const std::string& key)
{
    const std::string& chosen = key.empty() ? op : key;
    if (int& left = failNext_[op]; left > 0) {
        --left;
        auto failure = failures_.find(op);
        if (failure != failures_.end())
            return failure->second;
        FakeAnswer answer = FakeAnswer::Failed();
        answer.result = 1;
        return answer;
    }
    auto queued = queued_.find(chosen);
    if (queued != queued_.end() && !queued->second.empty()) {
        FakeAnswer answer = std::move(queued->second.front());
        queued->second.erase(queued->second.begin());
        return answer;
    }
    // A finer key without its own default falls back to the op's default. The queue above has no
    // such fallback: answers pushed for the op are not used for a finer key.
    for (const std::string* name : {&chosen, &op}) {
        auto found = defaults_.find(*name);
        if (found != defaults_.end())
            return found->second;
    }
    return FakeAnswer();
}

FakeAnswer FakeScript::Call(const std::string& op, std::vector<int64_t> ints, WireBytes bytes,
                            const std::string& key)
{
    // Recording comes first, so the call is already in the journal when its hook runs or blocks.
    journal_->Record(label_, op, ints, bytes);
    FakeCall call;
    // The hook is copied under the lock and run after it, so it can replace or remove itself
    // through OnCall while running.
    std::function<void(FakeCall&)> hook;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        call.answer = Choose(op, key);
        auto found = hooks_.find(op);
        if (found != hooks_.end())
            hook = found->second;
    }
    if (!hook)
        return call.answer;
    call.op = op;
    call.ints = std::move(ints);
    call.bytes = std::move(bytes);
    hook(call);
    return call.answer;
}

FakeAnswer FakeScript::Next(const std::string& op, const std::string& key)
{
    std::lock_guard<std::mutex> hold(mutex_);
    return Choose(op, key);
}

size_t FakeScript::Count(const std::string& op) const
{
    // The lookup goes by the joined name alone, so fakes that share a journal need different
    // labels to be counted apart.
    return journal_->Count(label_ + "." + op);
}

std::vector<JournalEntry> FakeScript::Entries(const std::string& op) const
{
    return journal_->Entries(label_ + "." + op);
}

int CopyReply(const WireBytes& reply, unsigned char* buffer, int n)
{
    if (buffer == nullptr || n <= 0)
        return 0;
    if (reply.empty()) {
        std::memset(buffer, 0, static_cast<size_t>(n));
        return n;
    }
    const int count = std::min(n, static_cast<int>(reply.size()));
    std::memcpy(buffer, reply.data(), static_cast<size_t>(count));
    return count;
}

WireBytes BytesOf(const unsigned char* data, int n)
{
    if (data == nullptr || n <= 0)
        return {};
    return WireBytes(data, data + n);
}

}   // namespace VexaTest
