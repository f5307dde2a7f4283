#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <mutex>
#include <string>
#include <vector>

#include "core/diagnostics/IVexaDebug.h"

namespace VexaTest {

// A debug sink that keeps every formatted line, installed as the process-wide sink for its
// lifetime (the empty sink is restored on destruction). Safe to log into from any thread.
class RecordingLog : public VexaCore::IVexaDebug
{
public:
    RecordingLog();
    ~RecordingLog();
    RecordingLog(const RecordingLog&) = delete;
    RecordingLog& operator=(const RecordingLog&) = delete;

    // Write and WriteLine each record one entry, the formatted text without any line end added.
    void Write(const char* format, ...) const override __attribute__((format(printf, 2, 3)));
    void WriteLine(const char* format, ...) const override __attribute__((format(printf, 2, 3)));

    std::vector<std::string> Lines() const;
    bool Contains(const std::string& text) const;   // some line contains text
    // Waits until some line contains text; false after timeoutMs without one.
    bool WaitFor(const std::string& text, int timeoutMs) const;
    // Lines that contain text.
    size_t Count(const std::string& text) const;
    // Waits until at least count lines contain text; false after timeoutMs without.
    bool WaitForCount(const std::string& text, size_t count, int timeoutMs) const;
    // When each line that contains text was recorded (steady clock), in order.
    std::vector<std::chrono::steady_clock::time_point> TimesOf(const std::string& text) const;
    void Clear();

private:
    void Record(const char* format, va_list args) const __attribute__((format(printf, 2, 0)));

    bool ContainsLocked(const std::string& text) const;
    size_t CountLocked(const std::string& text) const;

    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    mutable std::vector<std::string> lines_;
    mutable std::vector<std::chrono::steady_clock::time_point> times_;
};

} // namespace VexaTest
