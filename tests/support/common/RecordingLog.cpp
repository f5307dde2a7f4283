/*
 * Formats each message sent to the debug sink and appends it, with its time, to two parallel
 * vectors. The object is the installed sink from its constructor to its destructor. One mutex
 * guards both vectors: readers copy or search under it, and waiters sleep on added_, which every
 * new record notifies.
 */
#include "support/common/RecordingLog.h"

#include <cstdarg>
#include <chrono>
#include <cstdio>

#include "core/diagnostics/DebugHelper.h"

namespace VexaTest {

RecordingLog::RecordingLog()
{
    VexaCore::DebugHelper::Set(this);
}

RecordingLog::~RecordingLog()
{
    // The sink that was set before construction is not remembered, so it is not put back here.
    VexaCore::DebugHelper::Set(nullptr);
}

void RecordingLog::Write(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    Record(format, args);
    va_end(args);
}

void RecordingLog::WriteLine(const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    Record(format, args);
    va_end(args);
}

void RecordingLog::Record(const char* format, va_list args) const
{
    if (format == nullptr)
        return;
    // Measuring uses up a va_list, so it works on a copy and leaves args for the real formatting
    // below.
    va_list copy;
    va_copy(copy, args);
    int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
    if (length > 0)
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    {
        // Text and time go in under one lock, so index i means the same record in both vectors,
        // which TimesOf relies on.
        std::lock_guard<std::mutex> hold(mutex_);
        lines_.push_back(std::move(text));
        times_.push_back(std::chrono::steady_clock::now());
    }
    // Wakes all waiters, since each may look for a different text, and does so after the lock is
    // released so that they can take it.
    added_.notify_all();
}

std::vector<std::string> RecordingLog::Lines() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return lines_;
}

bool RecordingLog::Contains(const std::string& text) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return ContainsLocked(text);
}

bool RecordingLog::WaitFor(const std::string& text, int timeoutMs) const
{
    std::unique_lock<std::mutex> hold(mutex_);
    // The condition is tested before the first sleep, so a line recorded earlier counts too. The
    // mutex is given up while waiting, which lets writers in.
    return added_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                           [&] { return ContainsLocked(text); });
}

size_t RecordingLog::Count(const std::string& text) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return CountLocked(text);
}

bool RecordingLog::WaitForCount(const std::string& text, size_t count, int timeoutMs) const
{
    std::unique_lock<std::mutex> hold(mutex_);
    return added_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                           [&] { return CountLocked(text) >= count; });
}

std::vector<std::chrono::steady_clock::time_point> RecordingLog::TimesOf(const std::string& text) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    std::vector<std::chrono::steady_clock::time_point> times;
    for (size_t i = 0; i < lines_.size(); ++i)
        if (lines_[i].find(text) != std::string::npos)
            times.push_back(times_[i]);
    return times;
}

// Needs mutex_ held by the caller and must not lock it again. A line counts once however often it
// contains text, and an empty text matches each line.
size_t RecordingLog::CountLocked(const std::string& text) const
{
    size_t count = 0;
    for (const std::string& line : lines_)
        if (line.find(text) != std::string::npos)
            ++count;
    return count;
}

bool RecordingLog::ContainsLocked(const std::string& text) const
{
    for (const std::string& line : lines_)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

void RecordingLog::Clear()
{
    std::lock_guard<std::mutex> hold(mutex_);
    lines_.clear();
    times_.clear();
}

} // namespace VexaTest
