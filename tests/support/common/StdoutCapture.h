#pragma once

#include <cstdio>
#include <string>

namespace VexaTest {

// Redirects file descriptor 1 (and with it C stdio's stdout) into a temporary file from
// construction until Stop(), which answers every byte written meanwhile. Keep assertions out of
// the captured span: the test framework reports on stdout too.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // What was captured so far, while the capture goes on.
    std::string Peek() const;
    // Restores stdout (once) and answers what was captured.
    std::string Stop();

private:
    FILE* file_ = nullptr;
    int saved_ = -1;
    std::string text_;
};

} // namespace VexaTest
