#include "support/exposure/ExposureThreadDoubles.h"

#include <chrono>
#include <cmath>

#include "exposure/buffers/IImageBuffer.h"
#include "exposure/records/IDownloadInfo.h"
#include "exposure/records/IVexaCameraExposureDetails.h"

namespace VexaTest {

namespace {

// Widened to 64 bits so that -1 can mark a null pointer without matching a real pixel, which lies
// in 0 to 65535. A non-null pointer must have at least one pixel behind it.
int64_t FirstPixel(const unsigned short* pixels)
{
    return pixels == nullptr ? -1 : pixels[0];
}

}   // namespace

// --- StepGate ---

void StepGate::Hold()
{
    std::lock_guard<std::mutex> hold(mutex_);
    holding_ = true;
}

void StepGate::Release()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        holding_ = false;
    }
    changed_.notify_all();
}

void StepGate::IgnoreAborts(bool ignore)
{
    std::lock_guard<std::mutex> hold(mutex_);
    ignoreAborts_ = ignore;
}

bool StepGate::WaitUntilHeld(int timeoutMs)
{
    std::unique_lock<std::mutex> hold(mutex_);
    // The predicate is tested before sleeping, so a call that reached the gate earlier is found at
    // once; otherwise the notify in Pass wakes this wait.
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [this] { return waiting_ > 0; });
}

int StepGate::Waiting() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return waiting_;
}

void StepGate::Pass(const VexaCore::IDownloadInfo* abort)
{
    std::unique_lock<std::mutex> hold(mutex_);
    // Evaluated with mutex_ held, so HasAborted runs under the gate's lock and must not call back
    // into this gate.
    auto leave = [&] {
        return !holding_ || (abort != nullptr && !ignoreAborts_ && abort->HasAborted());
    };
    // A call that need not stop leaves before it is counted, so WaitUntilHeld does not report it.
    if (leave())
        return;
    // Counted before the notify and under the lock, which wait_for gives up only while sleeping; a
    // tester that sees the count therefore knows the call is at the gate.
    waiting_++;
    changed_.notify_all();
    // The abort flag has no way to wake a waiter, so it is looked at again every millisecond.
    while (!changed_.wait_for(hold, std::chrono::milliseconds(1), leave)) {
    }
    waiting_--;
    changed_.notify_all();
}

// --- ScriptedExposureControl ---

ScriptedExposureControl::ScriptedExposureControl(CallJournal* journal) : journal_(journal)
{}

bool ScriptedExposureControl::Next(std::deque<bool>& queue, bool fallback)
{
    std::lock_guard<std::mutex> hold(mutex_);
    // An empty queue leaves the fallback in force. With only false pushed and a fallback of true,
    // the first call gives false and the following ones true.
    if (queue.empty())
        return fallback;
    const bool value = queue.front();
    queue.pop_front();
    return value;
}

bool ScriptedExposureControl::InitExposure(VexaCore::IVexaCameraExposureDetails* details,
                                           float seconds)
{
    journal_->Record("Control", "InitExposure", {std::lround(seconds * 1000.0)});
    if (onInit)
        onInit();
    // While a call is held here, the buffer and image info are still those of the previous init.
    // No abort flag is passed, so only Release ends the hold.
    initGate.Pass();
    const int width = details->GetNmrXPixel();
    const int height = details->GetNmrYPixel();
    // Two bytes per 16-bit pixel: 100 x 50 pixels give 10000 bytes. DownloadExposure halves the
    // buffer's byte count to get back to pixels.
    const int bytes = width * height * 2;
    buffers_.CreateBytes(bytes);
    buffers_.Switch();
    info_.SetWidth(width);
    info_.SetHeight(height);
    info_.SetXBin(details->GetXBin());
    info_.SetYBin(details->GetYBin());
    info_.SetXStart(details->GetXStart());
    info_.SetYStart(details->GetYStart());
    info_.SetImageBufferSize(bytes);
    // The answer is taken last, so a scripted failure still leaves the buffer switched and the
    // info rewritten.
    return Next(inits_, true);
}

bool ScriptedExposureControl::InitWaitForTrigger()
{
    journal_->Record("Control", "InitWaitForTrigger");
    return Next(arms_, true);
}

bool ScriptedExposureControl::WaitForTrigger(VexaCore::IDownloadInfo* info)
{
    journal_->Record("Control", "WaitForTrigger", {info != nullptr});
    triggerGate.Pass(info);
    // Checked again after the gate, since the gate may have been open or ignoring aborts. An
    // aborted wait takes no entry from the trigger queue.
    if (info != nullptr && info->HasAborted())
        return false;
    return Next(triggers_, true);
}

void ScriptedExposureControl::SendReadCCD(float seconds, bool isBias,
                                          VexaCore::IVexaCameraExposureDetails*,
                                          bool awaitingTrigger)
{
    journal_->Record("Control", "SendReadCCD",
                     {std::llround(static_cast<double>(seconds) * 1e6), isBias, awaitingTrigger});
    readGate.Pass();
}

VexaCore::IExposureResult* ScriptedExposureControl::DownloadExposure(VexaCore::IDownloadInfo* info)
{
    if (onDownload)
        onDownload();
    downloadGate.Pass(info);
    // Read once after the gate, so the journal entry and the result agree even if the flag is set
    // later.
    const bool aborted = info != nullptr && info->HasAborted();
    journal_->Record("Control", "DownloadExposure", {aborted});
    Download script = defaultDownload_;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!downloadScript_.empty()) {
            script = downloadScript_.front();
            // The entry is used up even when the download was aborted; the next download gets the
            // following one.
            downloadScript_.pop_front();
        }
    }
    // One result object serves every download, so the returned pointer shows new values after the
    // next call.
    result_.Reset();
    result_.SetIsHiRes(script.hiRes);
    result_.SetAwaitingTriggerError(script.awaitingTriggerError);
    result_.SetBlackLevelAdjustmentError(script.blackLevelError);
    result_.SetSuccess(script.success && !aborted);
    if (result_.Success()) {
        // Only successful downloads advance the number: after a success, a failure and a success,
        // the last image is number 2.
        const int number = ++downloads_;
        const VexaCore::IImageBuffer* buffer = buffers_.Current();
        auto* pixels = const_cast<unsigned short*>(buffer->Pixels());
        const int count = buffer->NmrBytes() / 2;
        for (int i = 0; i < count; ++i)
            pixels[i] = PatternPixel(number, i);
    }
    return &result_;
}

void ScriptedExposureControl::AbortDownload()
{
    journal_->Record("Control", "AbortDownload");
}

void ScriptedExposureControl::SetStartAndEndToNow(float seconds)
{
    journal_->Record("Control", "SetStartAndEndToNow", {std::lround(seconds * 1000.0)});
}

void ScriptedExposureControl::PushInit(bool result)
{
    std::lock_guard<std::mutex> hold(mutex_);
    inits_.push_back(result);
}

void ScriptedExposureControl::PushArm(bool result)
{
    std::lock_guard<std::mutex> hold(mutex_);
    arms_.push_back(result);
}

void ScriptedExposureControl::PushTrigger(bool result)
{
    std::lock_guard<std::mutex> hold(mutex_);
    triggers_.push_back(result);
}

void ScriptedExposureControl::PushDownload(Download result)
{
    std::lock_guard<std::mutex> hold(mutex_);
    downloadScript_.push_back(result);
}

void ScriptedExposureControl::SetDefaultDownload(Download result)
{
    std::lock_guard<std::mutex> hold(mutex_);
    defaultDownload_ = result;
}

unsigned short ScriptedExposureControl::PatternPixel(int download, int index)
{
    // The mask wraps the sum to 16 bits. Download 1 starts at 7919 and has 7919 + 1984 + 5 = 9908
    // at index 64; download 9 starts at 71271 - 65536 = 5735.
    return static_cast<unsigned short>((download * 7919 + index * 31 + (index / 64) * 5) & 0xFFFF);
}

// --- Journaling parts ---

bool JournalingSensorControl::StartManualExposure(bool dark)
{
    journal_->Record("Sensor", "StartManualExposure", {dark});
    return true;
}

bool JournalingSensorControl::SendReadCCD(VexaCore::IVexaCameraExposureDetails*, float, bool, bool,
                                          bool, bool)
{
    journal_->Record("Sensor", "SendReadCCD");
    return true;
}

int JournalingShutter::OpenShutter()
{
    journal_->Record("Shutter", "OpenShutter");
    return 0;
}

int JournalingShutter::CloseShutter()
{
    journal_->Record("Shutter", "CloseShutter");
    return 0;
}

int JournalingHotPixelRemover::RemoveHotPixels(unsigned short* pixels, int width, int height)
{
    if (onRemove)
        onRemove();
    // Journaled after the hook, so entries the hook makes come first and a pixel it changes shows
    // here.
    journal_->Record("HotPixels", "RemoveHotPixels", {width, height, FirstPixel(pixels)});
    return result.load();
}

void JournalingColumnRepair::RepairColumns(unsigned short* pixels,
                                           VexaCore::IVexaCameraExposureDetails* details)
{
    journal_->Record("Columns", "RepairColumns",
                     {details->GetNmrXPixel(), details->GetNmrYPixel(), FirstPixel(pixels)});
}

void JournalingPostProcessor::Process(VexaCore::ImageInfo info, unsigned short* pixels,
                                      bool fixBanding, bool hiRes)
{
    journal_->Record("Post", "Process",
                     {info.GetWidth(), info.GetHeight(), fixBanding, hiRes, FirstPixel(pixels)});
}

bool JournalingOverlapControl::HasOverlappedExposure(bool* out)
{
    if (out != nullptr)
        *out = false;
    return false;
}

void HookedWindowMessage::Fire()
{
    // The hook finishes before the base class fires, so a hook that blocks also delays the
    // message.
    if (onFire)
        onFire();
    FakeWindowMessage::Fire();
}

}   // namespace VexaTest
