/*
 * Swaps descriptor 1 for a temporary file and back; saved_ keeps the real stdout and, once
 * negative, marks the capture as over, after which Peek and Stop answer the kept text_.
 */
#include "support/common/StdoutCapture.h"

#include <unistd.h>

#include <stdexcept>

namespace VexaTest {

StdoutCapture::StdoutCapture()
{
    // Sends text buffered before the capture to the real stdout instead of into the file.
    std::fflush(stdout);
    file_ = std::tmpfile();
    saved_ = dup(STDOUT_FILENO);
    if (file_ == nullptr || saved_ < 0 || dup2(fileno(file_), STDOUT_FILENO) < 0)
        throw std::runtime_error("cannot redirect stdout");
}

StdoutCapture::~StdoutCapture()
{
    Stop();
}

std::string StdoutCapture::Peek() const
{
    if (saved_ < 0)
        return text_;
    std::fflush(stdout);
    std::string out;
    char buffer[4096];
    off_t at = 0;
    ssize_t got;
    // pread leaves the shared file offset alone, so later output still goes to the end.
    while ((got = pread(fileno(file_), buffer, sizeof buffer, at)) > 0) {
        out.append(buffer, static_cast<size_t>(got));
        at += got;
    }
    return out;
}

std::string StdoutCapture::Stop()
{
    if (saved_ < 0)
        return text_;
    // Must come before descriptor 1 is restored, or the buffered tail of the capture would miss
    // the file.
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
    std::rewind(file_);
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file_)) > 0)
        text_.append(buffer, got);
    std::fclose(file_);
    file_ = nullptr;
    return text_;
}

} // namespace VexaTest
