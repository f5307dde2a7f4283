/*
 * Runs the exposures of an FX3 camera on two worker threads. Host calls store the request and the
 * state under startLock_ and signal the main worker, which programs the registers, waits,
 * downloads into the edit buffer, corrects the pixels and switches the buffers. In fast mode it
 * begins the next cycle without a signal and hands the published frame to the second worker, which
 * calls the host back. A cancel only sets Aborting; the worker brings the state back to Idle.
 * Start must come before the first exposure, and both threads must have ended before the members
 * are destroyed.
 */
#include "exposure/fx3/ExposureThreadFX3.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "camera/IVexaCameraDetails.h"
#include "camera/control/ReadCCDDetails.h"
#include "camera/options/ICameraSpecificOptions.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/threading/ScopedLock.h"
#include "device/fx3/IFX3FPGA.h"
#include "device/fx3/IFX3FPGAPowerUp.h"
#include "exposure/fixups/IHotPixelRemover.h"
#include "exposure/fixups/ImageSignature.h"
#include "exposure/fx3/ExposureThreadFX3PixelTransforms.h"
#include "exposure/fx3/ExposureThreadFX3WaitTime.h"
#include "exposure/fx3/IExposureThreadFX3PixelCorrector.h"
#include "exposure/notify/WindowMessage.h"
#include "exposure/notify/WindowMessageStandard.h"
#include "platform/PlatformSleep.h"

namespace VexaCore {

namespace {

constexpr int JoinPollMs = 100;
constexpr int QuickJoinPolls = 20;
constexpr int QuickJoinPollMs = 1;

// Process-wide, as hosts read them across cameras.
std::atomic<int> startCount{0};
std::atomic<int> completeDownloads{0};
std::atomic<int> incompleteDownloads{0};
StopWatch& ProcessStopWatch()
{
    static StopWatch watch;
    return watch;
}

const IVexaDebug* Log()
{
    return DebugHelper::App();
}

// Runs inside the constructor's initializer list, so it copes with missing details or a missing
// serial number by leaving that part empty.
std::string Label(const char* prefix, IVexaCameraDetails* details)
{
    const char* serial = details != nullptr ? details->GetSerialNumber() : nullptr;
    return std::string(prefix) + " " + (serial != nullptr ? serial : "");
}

int SensorSpare(int height)
{
    return height > 0 ? ExposureThreadFX3::SparePixelsPerRow * height : 0;
}

}   // namespace

ExposureThreadFX3::ExposureThreadFX3(void* handle, IVexaCameraDetails* details, int width,
                                     int height, IFX3Device* device, IFX3FPGA* fpga,
                                     IFX3FPGAPowerUp* powerUp, ICameraSpecificOptions* options,
                                     IExposureThreadFX3PixelCorrector* corrector,
                                     ExposureThreadFX3WaitTime* waitTime, IHotPixelRemover* remover,
                                     bool useMapping)
    : handle_(handle),
      device_(device),
      fpga_(fpga),
      powerUp_(powerUp),
      report_(details, device),
      exposureTime_(0x310, device),
      window_(0x401, device),
      rowWords_(0x402, device),
      edges_(0x403, device),
      binningOn_(0x532, device),
      binningFactor_(0x533, device),
      images_(width, height, useMapping, SensorSpare(height)),
      details_(details),
      options_(options),
      corrector_(corrector),
      waitTime_(waitTime),
      remover_(remover),
      worker_(Label("ExposureThread", details).c_str(), ShutdownRounds),
      fastWorker_(Label("FastModeThread", details).c_str(), ShutdownRounds)
{}

// The workers use this object's members through a captured this, so they must be gone before any
// member is destroyed.
ExposureThreadFX3::~ExposureThreadFX3()
{
    StopAndJoin();
}

// --- Workers ---

void ExposureThreadFX3::SetThreadWrapperForTest(
    std::function<void(const std::function<void()>&)> wrapper)
{
    // Set it before Start: the workers read wrapper_ without a lock.
    wrapper_ = std::move(wrapper);
}

void ExposureThreadFX3::Run(const std::function<void()>& body)
{
    if (wrapper_)
        wrapper_(body);
    else
        body();
}

void ExposureThreadFX3::Start()
{
    worker_.Start([this] { Run([this] { ThreadMain(); }); });
    fastWorker_.Start([this] { Run([this] { FastModeMain(); }); });
}

void ExposureThreadFX3::Shutdown(bool)
{
    fastWorker_.Shutdown(true);
    // A triggered read waits for a frame that may never come: without the cancel the polls
    // below would run out while the worker still reads into the buffers.
    device_->CancelRead();
    worker_.Shutdown(true);
}

void ExposureThreadFX3::StopAndJoin()
{
    fastWorker_.Shutdown(false);
    worker_.Shutdown(false);
    // A cancel that lands before the read has begun is lost, so it is repeated (with the
    // signals) until both workers have left; then the joins return at once.
    ThreadTrigger pause;
    // Nothing signals this trigger, so its timed wait serves purely as a pause.
    pause.Open("ExposureThreadFX3 join");
    StopWatch waited;
    int logged = 0;
    // The first 20 rounds pause 1 ms each, later ones 100 ms. Both workers are signalled in each
    // round, as either may have gone back to waiting after the previous signal.
    for (int polls = 0; !worker_.HasStopped() || !fastWorker_.HasStopped(); ++polls) {
        device_->CancelRead();
        worker_.Signal();
        fastWorker_.Signal();
        // Short polls first: a worker between two steps leaves within a few milliseconds.
        pause.TimedWait(polls < QuickJoinPolls ? QuickJoinPollMs : JoinPollMs);
        // Only a whole second not yet reported is logged, so the short polls do not flood the log.
        if (const int seconds = waited.EllapsedMS() / 1000; seconds > logged) {
            logged = seconds;
            Log()->WriteLine("%s: waiting for the worker thread to end (%d s)", worker_.Label(),
                             seconds);
        }
    }
    fastWorker_.Join();
    worker_.Join();
}

// --- State ---

ExposureState ExposureThreadFX3::GetExposureState()
{
    return static_cast<ExposureState>(state_.load());
}

void ExposureThreadFX3::SetState(ExposureState state)
{
    // The exchange stores the state and yields the old one in a single step, so setting the same
    // state twice fires the event once.
    if (state_.exchange(static_cast<int>(state)) == static_cast<int>(state))
        return;
    Log()->WriteLine("SetExposureState %d", static_cast<int>(state));
    exposureStateChanged_.Fire();
}

// Moves on only if the state is still the expected one. The worker uses this for its forward steps
// so that an Aborting set by CancelExposure in the meantime is not overwritten; false means that
// the state had already changed.
bool ExposureThreadFX3::EnterState(ExposureState expected, ExposureState state)
{
    int from = static_cast<int>(expected);
    if (!state_.compare_exchange_strong(from, static_cast<int>(state)))
        return false;
    // Idle to Idle, as ThreadMain may ask for after a stray wake-up, succeeds without an event.
    if (from != static_cast<int>(state)) {
        Log()->WriteLine("SetExposureState %d", static_cast<int>(state));
        exposureStateChanged_.Fire();
    }
    return true;
}

void ExposureThreadFX3::SetImageReady(bool ready)
{
    if (imageReady_.exchange(ready) != ready)
        imageReadyChanged_.Fire();
}

bool ExposureThreadFX3::CanAbortBeforeDownload() const
{
    return details_ != nullptr && details_->CanAbortExposureBeforeDownload();
}

IWindowMessage* ExposureThreadFX3::GetWindowMessage()
{
    return WindowMessage::App();
}

// --- Caller side ---

bool ExposureThreadFX3::StartExposure(IVexaCameraExposureDetails* details, float seconds,
                                      bool awaitingTrigger, bool overlapped)
{
    return StartExposure(details, seconds, awaitingTrigger, overlapped, false);
}

bool ExposureThreadFX3::StartExposure(IVexaCameraExposureDetails* details, float seconds, bool,
                                      bool overlapped, bool fast)
{
    // Held for the whole call, including the wait for an abort to finish, so cancelling, arming
    // and disarming from other threads wait too.
    ScopedLock<VexaLock> hold(startLock_);
    if (GetExposureState() != ExposureState::Idle) {
        Log()->WriteLine("Start Exposure Not Idle!!");
        for (int i = 0; i < AbortingTries && GetExposureState() == ExposureState::Aborting; ++i) {
            Log()->WriteLine("... Aborting %d", i);
            Platform::PlatformSleep::SleepMs(AbortingPollMs);
        }
        if (GetExposureState() != ExposureState::Idle)
            return false;
    }
    // Done after the Idle check because the worker reads exposure_ without a lock during a cycle.
    exposure_.SetFrom(details);
    // An overlapped start keeps the previous requested_, which is what the worker programs and
    // waits for, while the start and end times below still follow the new length.
    if (!overlapped)
        requested_.store(seconds);
    bool value = false;
    padData_.store(options_ != nullptr && options_->GetOptionValue(PadDataOption, value) && value);
    // Reset so that the first option's value cannot carry over into the second; a missing option
    // counts as off.
    value = false;
    bitSendMode_.store(options_ != nullptr && options_->GetOptionValue(BitSendModeOption, value) &&
                       value);
    Log()->WriteLine("Start Exposure: %d %.3fs (%d)\r\n", ++startCount, seconds,
                     ProcessStopWatch().EllapsedMS());
    imageFailed_.store(false);
    SetImageReady(false);
    // The state must be Waiting before the signal further down: a worker that wakes to any other
    // state starts nothing and sets it to Idle.
    SetState(ExposureState::Waiting);
    startTime_.SetToNow();
    endTime_.SetFrom(&startTime_, ReadCCDDetails::ToInt(seconds * 1000.0 + 0.5));
    // Stored before the signal too, since the worker reads it right after waking up.
    fast_.store(fast);
    lastLength_.store(seconds);
    startTimeInfoChanged_.Fire();
    Log()->WriteLine("Start Exposure 1");
    worker_.Signal();
    Log()->WriteLine("Start Exposure 2");
    return true;
}

bool ExposureThreadFX3::CancelExposure()
{
    ScopedLock<VexaLock> hold(startLock_);
    Log()->WriteLine("Cancel Exposure:");
    if (GetExposureState() == ExposureState::Idle)
        return true;
    // Without this the fast loop would go straight into another cycle instead of stopping to wait.
    fast_.store(false);
    SetState(ExposureState::Aborting);
    // Wakes a worker that is waiting for work; it then finds the state is not Waiting and sets it
    // to Idle. The call itself does not wait for that, but StartExposure allows the abort some
    // time.
    worker_.Signal();
    return true;
}

bool ExposureThreadFX3::ArmExternalTrigger()
{
    ScopedLock<VexaLock> hold(startLock_);
    if (armed_.load())
        return true;
    // The worker reads this flag after the signal and then skips both the register set-up and the
    // exposure wait. Arming takes no geometry, so the download uses what exposure_ already holds.
    armed_.store(true);
    SetImageReady(false);
    SetState(ExposureState::Waiting);
    worker_.Signal();
    return true;
}

bool ExposureThreadFX3::DisarmExternalTrigger()
{
    ScopedLock<VexaLock> hold(startLock_);
    // The exchange makes sure that only the call that really disarms cancels a read; a repeated
    // call leaves an ordinary download alone.
    if (armed_.exchange(false))
        device_->CancelRead();
    return true;
}

bool ExposureThreadFX3::SetFastCallback(FastModeCallback callback)
{
    // FastModeMain holds the same lock while it calls the host, so a change made from another
    // thread waits for a running callback, and the old one is not called after this returns.
    ScopedLock<VexaLock> hold(fastLock_);
    fastFrame_.callback = callback;
    return true;
}

// --- The worker ---

bool ExposureThreadFX3::ShutdownOrAbort(bool stateOnly)
{
    if (!worker_.ShouldRun()) {
        Log()->WriteLine("ET:Shutdown");
        return true;
    }
    if ((stateOnly || CanAbortBeforeDownload()) && GetExposureState() == ExposureState::Aborting) {
        Log()->WriteLine("ET:Shutdown2");
        return true;
    }
    return false;
}

void ExposureThreadFX3::ThreadMain()
{
    while (worker_.ShouldRun()) {
        Log()->WriteLine("ET_ThreadMain 1");
        // A fast cycle skips the stop command, the power-down and the wait. Publish has left the
        // state at Waiting, so the checks below let the next frame start at once.
        if (!fast_.load()) {
            Log()->WriteLine("ET_ThreadMain 2");
            device_->SendCommand(StopCommand);
            if (powerUp_ != nullptr && powerUp_->SetupFirst())
                powerUp_->PowerDown();
            Log()->WriteLine("ET_ThreadMain 3");
            worker_.WaitForever();
            Log()->WriteLine("ET_ThreadMain 4");
        }
        // Read once per cycle, after the wake-up: a cancel clears the flag at any moment, and a
        // fast cycle must not turn into a waited one halfway (the cancel is seen at the next
        // abort check).
        const bool fastCycle = fast_.load();
        cycleWatch_.Reset();
        Mark(WakeMark);
        if (!worker_.ShouldRun()) {
            Log()->WriteLine("Thread State Not Running!!");
            break;
        }
        if (const ExposureState seen = GetExposureState(); seen != ExposureState::Waiting) {
            Log()->WriteLine("Exposure Thread Not Waiting!!");
            // Only the state seen goes to Idle: a start that came meanwhile stays Waiting, and
            // its signal begins the next turn.
            EnterState(seen, ExposureState::Idle);
            continue;
        }
        if (ShutdownOrAbort(true)) {
            Log()->WriteLine("ET_CheckShutdownOrAbort 1!!");
            continue;
        }
        Log()->WriteLine("ET_ThreadMain 5");
        // When armed, the external trigger decides when the frame begins, so the time is neither
        // programmed nor waited for, and the blocking read takes the place of the wait.
        if (!armed_.load()) {
            const int ms = ReadCCDDetails::ToInt(requested_.load() * 1000.0);
            InitExposure(ms);
            Log()->WriteLine("ET_ThreadMain 6");
            Mark(InitMark);
            if (ShutdownOrAbort(false))
                continue;
            if (!fastCycle && !WaitExposure(ms))
                continue;
            Log()->WriteLine("ET_ThreadMain 7");
            Mark(WaitMark);
            if (ShutdownOrAbort(false))
                continue;
        }
        // Filled in by DownloadExposure with the edit buffer. After Publish has switched the
        // buffers it still points at the same frame, which is the one HandOver passes on.
        uint16_t* pixels = nullptr;
        if (!DownloadExposure(pixels))
            continue;
        Log()->WriteLine("ET_ThreadMain 8");
        Mark(TransformMark);
        if (ShutdownOrAbort(false))
            continue;
        // Comes before the callback and the window message, so a host that reacts to either finds
        // the new image in place.
        Publish();
        Log()->WriteLine("ET_ThreadMain 9");
        Mark(PublishMark);
        if (fast_.load())
            HandOver(pixels);
        WindowMessage::App()->Fire();
        Mark(MessageMark);
        Log()->WriteLine("ThreadTime: %d %d %d %d %d %d %d", marks_[0], marks_[1], marks_[2],
                         marks_[3], marks_[4], marks_[5], marks_[6]);
    }
}

void ExposureThreadFX3::Mark(int stage)
{
    // A stage that is skipped keeps the mark of the last one reached.
    for (int at = stage; at < MarkCount; ++at)
        marks_[at] = cycleWatch_.EllapsedMS();
}

// Programs one exposure and starts it. The start command goes last, after time, window, row
// length, ignored edges and binning are written. A state other than Waiting is left as it is, so
// an abort that came in just before is still seen by the check after this call.
bool ExposureThreadFX3::InitExposure(int ms)
{
    Log()->WriteLine("ET_InitExposure - 1");
    EnterState(ExposureState::Waiting, ExposureState::Exposing);
    Log()->WriteLine("ET_InitExposure - 2");
    if (powerUp_ != nullptr && powerUp_->SetupFirst())
        powerUp_->PowerUp();
    Log()->WriteLine("ET_InitExposure - 3");

    const bool packed = bitSendMode_.load();
    exposureTime_.Write({ms});
    int x = 0, width = 0, y = 0, height = 0, rowWords = 0;
    corrector_->GetCorrectedPixelsToSend(&exposure_, packed, x, width, y, height, rowWords);
    // The cast keeps the low 16 bits, so the corrector's values must lie within 0 to 65535.
    auto u16 = [](int v) { return static_cast<uint16_t>(v); };
    window_.Write({u16(x), u16(width), u16(y), u16(height)});
    rowWords_.Write({u16(rowWords), 0, 0, 0});
    int left = 0, right = 0, top = 0, bottom = 0;
    if (corrector_->NeedIgnorePixels(&exposure_, packed, left, right, top, bottom))
        edges_.Write({u16(left), u16(right), u16(top), u16(bottom)});
    bool onSensor = false;
    uint16_t factor = 0;
    if (corrector_->NeedSetBinning(&exposure_, onSensor, factor)) {
        binningOn_.Write({static_cast<uint16_t>(onSensor ? 1 : 0)});
        binningFactor_.Write({factor});
    }
    device_->SendCommand(StartCommand);
    return true;
}

bool ExposureThreadFX3::WaitExposure(int ms)
{
    if (!waitTime_->Wait(ms, &worker_.Trigger()))
        return false;
    const char* description = details_ != nullptr ? details_->GetDescription() : nullptr;
    // Matches the text anywhere in the description, with exact case. The extra sleep is not
    // interrupted by a signal; an abort during it is noticed just afterwards.
    if (description != nullptr && std::strstr(description, "Marl") != nullptr) {
        Log()->WriteLine("Waiting additional %d ms for Marl camera", MarlExtraMs);
        Platform::PlatformSleep::SleepMs(MarlExtraMs);
    }
    // Read once, so that the decision and the logged reason agree even if a shutdown arrives in
    // between.
    const bool running = worker_.ShouldRun();
    if (running && !(CanAbortBeforeDownload() && GetExposureState() == ExposureState::Aborting))
        return true;
    Log()->WriteLine(running ? "ET:Shutdown2" : "ET:Shutdown");
    SetState(ExposureState::Aborting);
    // Stop first, then give the camera time before the flush; data still arriving after the flush
    // could otherwise end up at the start of the next image.
    device_->SendCommand(StopCommand);
    Platform::PlatformSleep::SleepMs(StopFlushDelayMs);
    device_->FlushImageData();
    SetState(ExposureState::Idle);
    return false;
}

// An armed read is all or nothing, so received is either 0 or needed. The ordinary download may
// deliver less and reports how much, which DownloadExposure then fills up with zeros.
bool ExposureThreadFX3::ReadFrame(uint16_t* buffer, int needed, int& received)
{
    if (armed_.load()) {
        received = 0;
        if (!device_->ReadPixels(needed, buffer))
            return false;
        received = needed;
        return true;
    }
    return device_->DownloadPixels(needed, buffer, received);
}

bool ExposureThreadFX3::DownloadExposure(uint16_t*& pixels)
{
    // The results of the two EnterState calls are ignored on purpose of the flow: if the state is
    // Aborting it stays so, the frame is still read, and ThreadMain judges the abort afterwards.
    const bool armed = armed_.load();
    if (armed)
        EnterState(ExposureState::Waiting, ExposureState::TriggeredDownload);
    else
        EnterState(ExposureState::Exposing, ExposureState::Downloading);

    // Each flag is read once, so the whole frame is treated one way even if a cancel changes the
    // flag during the download.
    const bool fast = fast_.load();
    const bool packed = bitSendMode_.load();
    const bool scale = padData_.load();
    int x = 0, w = 0, y = 0, h = 0;
    corrector_->GetCorrectedImageSizeIfForced(&exposure_, x, w, y, h);
    // The camera delivers a binned frame at half size in each direction, so a 4000 x 3000 window
    // becomes 2000 x 1500.
    if (corrector_->NeedSetBinning(&exposure_)) {
        w /= 2;
        h /= 2;
    }
    auto* buffer = reinterpret_cast<uint16_t*>(images_.GetEditBytes());
    if (buffer == nullptr) {
        Log()->WriteLine("Buffer == NULL");
        return false;
    }
    Log()->WriteLine("NO OB Correction!");

    int dw = 0, dh = 0, oddStart = 0, paddedWidth = 0;
    corrector_->GetCorrectedPixelsToDownload(&exposure_, packed, dw, dh, oddStart, paddedWidth);
    // Widened before multiplying: 50,000 x 50,000 is 2.5 billion, more than a 32-bit int can hold.
    const int64_t needed = static_cast<int64_t>(dw) * dh;
    // Every pass below works inside the block: the read, the crop from rows of dw values and,
    // for a packed frame, the unpacked window.
    int64_t largest = std::max({needed, static_cast<int64_t>(w) * h, static_cast<int64_t>(dw) * h});
    // Unpacking writes into the same buffer and needs room for the full window, which needed does
    // not cover because it counts the values as they are read.
    if (packed) {
        int sx, sw, sy, sh, rowWords, ix, iw, iy, rows;
        corrector_->GetCorrectedPixelsToSend(&exposure_, true, sx, sw, sy, sh, rowWords);
        corrector_->GetCorrectedImageSizeIfForced(&exposure_, ix, iw, iy, rows);
        largest = std::max(largest, static_cast<int64_t>(sw) * rows);
    }
    const int64_t capacity = images_.CapacityBytes() / 2;
    // The signs are checked separately because two negative sizes give a positive product: -10 x
    // -10 would pass as 100 pixels.
    if (dw < 0 || dh < 0 || w < 0 || h < 0 || largest > capacity) {
        Log()->WriteLine("Image larger than buffer: %d > %d",
                         static_cast<int>(std::min<int64_t>(largest, INT32_MAX)),
                         static_cast<int>(capacity));
        // The frame is not going to be read, so its data must not stay queued for the next
        // download.
        device_->FlushImageData();
        return false;
    }
    int received = 0;
    if (!ReadFrame(buffer, static_cast<int>(needed), received))
        return false;
    Mark(ReadMark);
    if (received < 0)
        received = 0;
    // Keeps the fill and the missing count below within the frame, whatever count the device
    // reports.
    if (received > needed)
        received = static_cast<int>(needed);
    Log()->WriteLine("NmrPixelNeeded:     %d", static_cast<int>(needed));
    Log()->WriteLine("NmrPixelDownloaded: %d", received);
    Log()->WriteLine("NmrPixelMissing:    %d", static_cast<int>(needed) - received);

    // A request for no pixels at all is not treated as a failure.
    if (received == 0 && needed > 0) {
        Log()->WriteLine("*** No Bytes Downloaded - Reset FX3 ***");
        if (fpga_ != nullptr)
            fpga_->ReconfigureFromInfo();
        if (ExposureThreadFX3Report::IsEnabled()) {
            report_.AddFailNoData();
            report_.Print();
        }
        // The edit buffer still holds the frame of two exposures ago: publishing it would
        // report an old image as new, so the exposure ends as failed.
        imageFailed_.store(true);
        SetState(ExposureState::Idle);
        return false;
    }
    Log()->WriteLine("Downloaded Bytes!");
    Log()->WriteLine("Downloaded Bytes!");
    const bool complete = received >= needed;
    // The buffer still holds an older frame, which would show through in the missing part. With
    // 1,000,000 values needed and 999,000 received, the last 1,000 become 0.
    if (!complete)
        std::fill(buffer + received, buffer + needed, uint16_t{0});

    {
        ScopedLock<VexaLock> hold(fastLock_);
        // The frame's own copies, for the fast-mode worker (handed over at publication).
        fastFrame_.packed = packed;
        fastFrame_.scale = scale;
        fastFrame_.count = static_cast<int>(needed);
    }
    // In fast mode the unpacking is left to the second worker, so this thread can go on to the
    // next frame sooner.
    if (packed && !fast)
        ExposureThreadFX3PixelTransforms::UnpackAndCropPixels(corrector_, &exposure_, buffer,
                                                              static_cast<int>(needed), scale);
    const int good = complete ? ++completeDownloads : completeDownloads.load();
    const int bad = complete ? incompleteDownloads.load() : ++incompleteDownloads;
    Log()->WriteLine("Good Bad PixelsOK: %d %d %d", good, bad, 0);
    // The surplus rows expressed in values: with dw 100, dh 12 and h 10 it logs 1200 - 1000 = 200.
    Log()->WriteLine("StartOfData: %d", static_cast<int>(needed - static_cast<int64_t>(dw) * h));

    // Rows arrive dw values wide and are closed up to w. This has to come before BinPixels, which
    // is given no row stride. Packed frames were already cropped while being unpacked.
    if (!packed && dw != w)
        ExposureThreadFX3PixelTransforms::CropRows(buffer, h, dw, w, x % 2 != 0 ? 1 : 0);
    // Counted before binning, while the frame still measures w x h.
    if (ExposureThreadFX3Report::IsEnabled())
        CountDownload(buffer, received, w, h);
    if (!packed)
        BinPixels(corrector_, buffer, &exposure_);

    const int width = exposure_.GetNmrXPixel();
    const int height = exposure_.GetNmrYPixel();
    ImageInfo* info = images_.GetEditInfo();
    info->SetWidth(width);
    info->SetHeight(height);
    info->SetXBin(exposure_.GetXBin());
    info->SetYBin(exposure_.GetYBin());
    info->SetXStart(exposure_.GetXStart());
    info->SetYStart(exposure_.GetYStart());
    info->SetHasPrecharge(false);
    info->SetIsOddBin(false);
    // Counted in pixels, not bytes.
    info->SetImageBufferSize(width * height);

    // A packed fast frame is still packed here: the fast-mode worker removes its hot pixels
    // once it has unpacked it.
    if (remover_ != nullptr && !(fast && packed))
        remover_->RemoveHotPixels(buffer, width, height);
    // Stamped after the hot-pixel removal, which could otherwise alter the stamped pixels.
    if (insertChecksum_.load() && !fast)
        StampImageSignature(buffer, width, height);
    pixels = buffer;
    return true;
}

void ExposureThreadFX3::CountDownload(uint16_t* buffer, int received, int width, int height)
{
    // Reached only when no pixels were needed; an empty download of a real frame has returned
    // before this.
    if (received == 0) {
        report_.AddFailNoData();
    } else {
        const int n = width * height;
        int zeros = 0;
        for (int i = 0; i < n; ++i)
            zeros += buffer[i] == 0 ? 1 : 0;
        // A single zero pixel is enough to count as a failure, so a download whose missing tail
        // was filled with zeros normally lands here.
        if (zeros > 0) {
            Log()->WriteLine("Number Of Zeros: %d of %d", zeros, n);
            report_.AddFailHasZeros();
        } else {
            report_.AddPass();
        }
    }
    report_.Print();
}

void ExposureThreadFX3::Publish()
{
    // The order matters: buffers first, then the ready flag, then the state, so a host that sees
    // Idle finds the image already there. The events fire while publishLock_ is held, so their
    // handlers run under it.
    ScopedLock<VexaLock> hold(publishLock_);
    images_.Switch();
    SetImageReady(true);
    SetState(fast_.load() ? ExposureState::Waiting : ExposureState::Idle);
}

void ExposureThreadFX3::HandOver(uint16_t* pixels)
{
    {
        ScopedLock<VexaLock> hold(fastLock_);
        fastFrame_.handle = handle_;
        // The geometry is copied because the next StartExposure may change exposure_; of the
        // pixels only the pointer is passed. There is one slot, so a newer frame replaces one that
        // has not been called back yet.
        fastFrame_.details.SetFrom(&exposure_);
        fastFrame_.pixels = pixels;
    }
    fastWorker_.Signal();
}

void ExposureThreadFX3::FastModeMain()
{
    while (fastWorker_.ShouldRun()) {
        fastWorker_.WaitForever();
        // A shutdown wakes the thread as well, so the flag is checked again before any frame is
        // touched.
        if (!fastWorker_.ShouldRun())
            break;
        // Held through unpacking and the callback. The exposure thread takes the same lock for
        // each frame, so a slow callback holds up the next download.
        ScopedLock<VexaLock> hold(fastLock_);
        FastFrame& frame = fastFrame_;
        if (frame.callback == nullptr || frame.pixels == nullptr)
            continue;
        const int width = frame.details.GetNmrXPixel();
        const int height = frame.details.GetNmrYPixel();
        if (frame.packed) {
            ExposureThreadFX3PixelTransforms::UnpackAndCropPixels(
                corrector_, &frame.details, frame.pixels, frame.count, frame.scale);
            if (remover_ != nullptr)
                remover_->RemoveHotPixels(frame.pixels, width, height);
        }
        // Runs on this worker's thread and passes a pointer into the image buffer itself, not a
        // copy, so the host should take what it needs before returning.
        frame.callback(frame.handle, frame.details.GetXStart(), frame.details.GetYStart(), width,
                       height, frame.details.GetXBin(), frame.details.GetYBin(), frame.pixels);
        // Handed over once: a later signal without a new frame calls nothing.
        frame.pixels = nullptr;
    }
}

void ExposureThreadFX3::BinPixels(IExposureThreadFX3PixelCorrector* corrector, uint16_t* buffer,
                                  const IVexaCameraExposureDetails* details)
{
    ExposureThreadFX3PixelTransforms::BinPixels(corrector, buffer, details);
}

}   // namespace VexaCore
