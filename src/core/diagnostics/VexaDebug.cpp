#include "core/diagnostics/VexaDebug.h"

#include <cstdarg>
#include <cstring>

#include "core/threading/ScopedLock.h"
#include "platform/PlatformClock.h"
#include "platform/PlatformFiles.h"
#include "platform/PlatformText.h"

namespace VexaCore {

using Platform::PlatformClock;
using Platform::PlatformFiles;
using Platform::PlatformText;

namespace {

// Local time on the 12-hour clock without AM or PM, as the log files have always carried it.
void LocalTimeText(const char* format, char* out, size_t size)
{
    PlatformClock::FormatTime(PlatformClock::LocalTime(), format, out, size);
}

// Counts how deep the logging thread has re-entered the log from inside a callback.
class DepthGuard
{
public:
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool Nested() const { return depth_ > 1; }

private:
    int& depth_;
};

} // namespace

VexaDebug::VexaDebug() : line_(new char[kLineLength]())
{
}

VexaDebug::~VexaDebug()
{
    ScopedLock<VexaLock> hold(lock_);
    file_.Close();
}

bool VexaDebug::AnySinkOn() const
{
    return consoleWriting_.load(std::memory_order_relaxed) ||
           fileWriting_.load(std::memory_order_relaxed) ||
           callback_.load(std::memory_order_relaxed) != nullptr ||
           contextCallback_.load(std::memory_order_relaxed) != nullptr;
}

void VexaDebug::Write(const char* format, ...) const
{
    // Nothing listens: return before touching the arguments.
    if (!AnySinkOn())
        return;
    va_list args;
    va_start(args, format);
    Emit(false, format, args);
    va_end(args);
}

void VexaDebug::WriteLine(const char* format, ...) const
{
    if (!AnySinkOn())
        return;
    va_list args;
    va_start(args, format);
    Emit(true, format, args);
    va_end(args);
}

void VexaDebug::Emit(bool line, const char* format, va_list args) const
{
    ScopedLock<VexaLock> hold(lock_);
    if (format == nullptr)
        return;

    // A callback that logs re-enters on the same thread while its own line is still being
    // served; that nested line is formatted on the stack so the outer text stays intact for the
    // sinks after the callback.
    DepthGuard depth(depth_);
    char nested[kLineLength];
    char* text = depth.Nested() ? nested : line_.get();
    PlatformText::FormatV(text, lineLength_, format, args);

    // From here on the text is plain bytes, never a format.
    if (consoleWriting_.load(std::memory_order_relaxed)) {
        if (line)
            console_.WriteLine(text);
        else
            console_.Write(text);
    }
    if (fileWriting_.load(std::memory_order_relaxed) && file_.IsOpen()) {
        if (line) {
            char stamp[16];
            LocalTimeText("%I:%M:%S ", stamp, sizeof stamp);
            file_.Write(stamp);
            file_.WriteLine(text);
        } else {
            file_.Write(text);
        }
    }
    if (Callback callback = callback_.load(std::memory_order_relaxed))
        callback(text);
    if (ContextCallback callback = contextCallback_.load(std::memory_order_relaxed))
        callback(context_, text);
}

void VexaDebug::SetDebugDir(const char* folder)
{
    ScopedLock<VexaLock> hold(lock_);
    if (folderSet_)
        return;
    PlatformText::Format(folder_, kFolderLength, "%s", folder == nullptr ? "" : folder);
    folderSet_ = true;
}

void VexaDebug::SetAllowFileWriting(bool on)
{
    {
        // The stream is switched under the log lock, so no line is being written to it meanwhile.
        ScopedLock<VexaLock> hold(lock_);
        if (fileWriting_.load() == on)
            return;
        fileWriting_.store(on);
        if (on) {
            char stamp[32];
            LocalTimeText("%Y%m%d_%I%M%S", stamp, sizeof stamp);
            PlatformText::Format(outputFile_, kOutputFileLength, "%s/Debug_%s.txt", folder_, stamp);
            if (folder_[0] != '\0')
                PlatformFiles::CreateFolder(folder_);   // a failure shows as a closed file
            file_.Open(outputFile_);
        } else {
            file_.Close();
        }
    }
    // Outside the log lock: subscribers may take their own locks or wait for threads that log.
    fileWritingChanged_.Fire();
}

bool VexaDebug::AllowFileWriting() const
{
    return fileWriting_.load();
}

EventHandler* VexaDebug::AllowFileWritingChanged()
{
    return &fileWritingChanged_;
}

void VexaDebug::SetAllowImageWriting(bool on)
{
    imageWriting_.store(on);
}

bool VexaDebug::AllowImageWriting() const
{
    return imageWriting_.load();
}

void VexaDebug::GetOutputFile(char* out) const
{
    if (out == nullptr)
        return;
    ScopedLock<VexaLock> hold(lock_);
    PlatformText::Format(out, kOutputFileLength, "%s", fileWriting_.load() ? outputFile_ : "");
}

void VexaDebug::SetAllowConsoleWriting(bool on)
{
    consoleWriting_.store(on);
}

bool VexaDebug::AllowConsoleWriting() const
{
    return consoleWriting_.load();
}

void VexaDebug::SetDebugCallback(Callback callback)
{
    // Taking the lock waits for a line that is inside the old callback.
    ScopedLock<VexaLock> hold(lock_);
    callback_.store(callback);
}

void VexaDebug::SetDebugCallbackContext(void* context, ContextCallback callback)
{
    // Context and callback change together, never seen half-changed by a line.
    ScopedLock<VexaLock> hold(lock_);
    context_ = context;
    contextCallback_.store(callback);
}

void VexaDebug::Shutdown()
{
    ScopedLock<VexaLock> hold(lock_);
    file_.Close();
}

} // namespace VexaCore
