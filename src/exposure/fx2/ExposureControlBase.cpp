/*
 * Carries one exposure from window geometry to finished 16-bit pixels. InitExposure turns the
 * requested window and bins into a byte count and a buffer, SendReadCCD computes the exposure code
 * and sends the read request, and DownloadExposure reads the bytes in chunks, converts them in
 * place and drains the bus. These steps share the write pointer and the two byte counters, which
 * the download uses up, so each download needs its own InitExposure. InitWaitForTrigger and
 * WaitForTrigger handle the external trigger as short exchanges, each run through RunDeviceSteps.
 * The virtual steps called along the way let a camera family change sizes, timing and finishing.
 */
#include "exposure/fx2/ExposureControlBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>

#include "camera/IVexaCameraDetails.h"
#include "camera/control/IManagableVexaCameraControl.h"
#include "camera/controls/guiding/IGuidingControl.h"
#include "core/deferred/ICameraIO.h"
#include "core/deferred/Task.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/diagnostics/ErrorReporter.h"
#include "core/threading/ThreadSleeper.h"
#include "core/time/StopWatch.h"
#include "device/fx2/ICommandDevice.h"
#include "device/fx2/IFX2Device.h"
#include "device/fx2/IParDevice.h"
#include "device/usb/BulkTimingTrace.h"
#include "exposure/fx2/ExposureControlHelper.h"
#include "exposure/records/IDownloadInfo.h"

namespace VexaCore {

std::atomic<bool> ExposureControlBase::KillDownloadThread{false};
std::atomic<bool> ExposureControlBase::StopKillsAllDownloads{false};

namespace {

constexpr const char* DownloadLabel = "ExposureControlBase::DownloadExposure";
// The frame is followed by 8 / yBin + 1 reference rows: 9 at bin 1, 5 at bin 2, 3 at bin 3. A
// family that indexes these rows must use the same span.
constexpr int ReferenceRowSpan = 8;
// Counts failures in a row, since a good reply resets the count. The tenth returns before its
// sleep, so giving up takes nine sleeps of 100 ms plus the time of the reads themselves.
constexpr int MaxTriggerFailures = 10;
constexpr int TriggerWaitSleepMs = 20;
constexpr int TriggerPollSleepMs = 100;
constexpr uint32_t ArmedReply = 'I';

// The trace of the libusb layer's bulk steps, on for one read and off again whatever happens.
class BulkTraceScope
{
public:
    BulkTraceScope() { BulkTimingTrace.store(true); }
    ~BulkTraceScope() { BulkTimingTrace.store(false); }
    BulkTraceScope(const BulkTraceScope&) = delete;
    BulkTraceScope& operator=(const BulkTraceScope&) = delete;
};

}   // namespace

ExposureControlBase::ExposureControlBase(IVexaCameraDetails* cameraDetails,
                                         IManagableVexaCameraControl* control,
                                         ICommandDevice* commands, IParDevice* par, IFX2Device* fx2,
                                         IGuidingControl* guiding, bool useMapping)
    : cameraDetails_(cameraDetails),
      control_(control),
      commands_(commands),
      par_(par),
      fx2_(fx2),
      guiding_(guiding),
      buffers_(useMapping)
{
    // Gives the stamp a defined start, so that the first interval a family measures from it runs
    // from construction.
    codeComputationTime_.SetToNow();
}

ExposureControlBase::~ExposureControlBase() = default;

int ExposureControlBase::TimingLap()
{
    // One watch for every download in the process: the lines tell the time since the previous
    // timing line, whichever camera wrote it. Several exposure threads share it, hence the lock.
    static std::mutex lock;
    static StopWatch watch;
    std::lock_guard<std::mutex> hold(lock);
    return watch.LapTime();
}

void ExposureControlBase::Shutdown()
{
    buffers_.Shutdown();
    // The buffers now have length 0, so the old address must not be written to. A download started
    // before the next InitExposure finds null and ends without success.
    writePointer_ = nullptr;
}

void ExposureControlBase::SetDownloadPercent(int percent)
{
    // The exchange stores the new value and fetches the old one in a single atomic step. Chunks
    // that leave the whole percentage unchanged therefore fire no event.
    if (downloadPercent_.exchange(percent) != percent)
        downloadPercentChanged_.Fire();
}

void ExposureControlBase::SetExposureCode(int code, float actualSeconds, bool micro)
{
    // The three values describe one length and are set together: the code and the micro flag go
    // out with the read request, the actual length goes into the end stamp.
    exposureCode_ = code;
    actualSeconds_ = actualSeconds;
    micro_ = micro;
}

void ExposureControlBase::AssertMicroOrMilliseconds()
{
    ExposureControlHelper::AssertExposureTimeZelkAndSci(requestedSeconds_, &micro_, &exposureCode_,
                                                        &actualSeconds_);
}

bool ExposureControlBase::RunDeviceSteps(const std::function<bool()>& steps)
{
    if (io_ == nullptr)
        return steps();
    // The task lives on this stack frame and holds steps by reference, so the work has to be
    // finished when PerformTask returns.
    Task<ExposureControlBase, bool> task(this, [&steps](ExposureControlBase*) { return steps(); });
    return ICameraIO::PerformTask(io_, &task, false);
}

// --- One exposure ---

bool ExposureControlBase::InitExposure(IVexaCameraExposureDetails* details, float seconds)
{
    result_.Reset();
    requestedSeconds_ = seconds;
    // The halving and rounding below change the control's own record; the caller's details keep
    // the requested window.
    details_.SetFrom(details);
    sensorWidth_ = cameraDetails_->GetWidth();
    sensorHeight_ = cameraDetails_->GetHeight();

    // A bin of 0 or less divides as 1, while the image info receives the bin as it was given.
    const int xBin = std::max(details_.GetXBin(), 1);
    const int yBin = std::max(details_.GetYBin(), 1);
    imageInfo_.SetWidth(details_.GetXNum() / xBin);
    imageInfo_.SetHeight(details_.GetYNum() / yBin);
    imageInfo_.SetXBin(details_.GetXBin());
    imageInfo_.SetYBin(details_.GetYBin());
    imageInfo_.SetXStart(details_.GetXStart());
    imageInfo_.SetYStart(details_.GetYStart());
    imageInfo_.SetIsOddBin(false);
    imageInfo_.SetHasPrecharge(GetExpectPreCharge());
    result_.SetIsHiRes(false);

    // An interlaced sensor reads its two fields apart: at y bin 1 both fields make a hi-res
    // image of twice the rows of one field; at other bins one field is read at half the bin.
    if (cameraDetails_->GetIsInterlaced()) {
        // With YStart 101 and YNum 1001 at bin 1, the working details become start 50 and 500 rows
        // for one field, and the image becomes start 100 and height 1000. The image values are
        // made even so that both fields contribute the same number of rows.
        const bool hiRes = details_.GetYBin() == 1;
        result_.SetIsHiRes(hiRes);
        if (hiRes) {
            details_.SetYStart(details_.GetYStart() >> 1);
            details_.SetYNum(details_.GetYNum() >> 1);
            imageInfo_.SetHeight(imageInfo_.GetHeight() & ~1);
            imageInfo_.SetYStart(imageInfo_.GetYStart() & ~1);
        } else {
            // The odd test has to come before the bin is halved. Bin 3 over 900 rows gives a
            // working bin of 1 and 450 rows read, while the image height stays 900 / 3 = 300.
            imageInfo_.SetIsOddBin(details_.GetYBin() % 2 != 0);
            details_.SetYBin(details_.GetYBin() >> 1);
            details_.SetYStart(details_.GetYStart() >> 1);
            details_.SetYNum(details_.GetYNum() >> 1);
        }
    }
    const int workingYBin = std::max(details_.GetYBin(), 1);
    // Drops the rows that don't fill a whole bin: 1001 rows at bin 2 become 1000, which makes 500
    // binned rows.
    details_.SetYNum(details_.GetYNum() / workingYBin * workingYBin);

    // Kept for the whole exposure, so that the finishing step assumes the same pixel layout as the
    // byte count computed here.
    expectPrecharge_ = GetExpectPreCharge();
    rows_ = details_.GetYNum() / workingYBin;
    // The row count and the row length must be stored before GetNPix, whose default multiplies
    // them. The hi-res flag it also reads was set further up.
    pixelsPerRow_ = GetNXPix();
    imageInfo_.SetWidth(pixelsPerRow_);
    pixelCount_ = GetNPix();

    // Two bytes a pixel, or four with pre-charge, summed in 64 bits so that the range check below
    // sees the true total. For 1000 x 800 pixels that is 1,600,000 bytes; nine reference rows add
    // 18,000, and oversampling triples the sum to 4,854,000, reference rows included.
    int64_t expected = int64_t{expectPrecharge_ ? 4 : 2} * pixelCount_;
    referenceRows_ = GetApplyBlackLevelCorrection();
    if (referenceRows_)
        expected += int64_t{2} * (sensorWidth_ / xBin) * (ReferenceRowSpan / yBin + 1);
    if (details_.GetIsOverSampled())
        expected *= 3;

    // A size no buffer can have is a failed exposure, as a failed allocation is: the download
    // finds no buffer and reads nothing.
    const bool sizable = expected >= 0 && expected <= std::numeric_limits<int32_t>::max();
    const int32_t bytes = sizable ? static_cast<int32_t>(expected) : 0;
    unsigned char* block = sizable ? buffers_.CreateBytes(bytes) : nullptr;
    writePointer_ = reinterpret_cast<unsigned short*>(block);
    imageInfo_.SetImageBufferSize(bytes);
    buffers_.Switch();

    // In 8-bit mode one byte a pixel arrives, yet the buffer keeps its 16-bit size, because the
    // expansion grows the data in place. A buffer of 1,600,000 bytes then waits for 800,000.
    const int32_t arriving = details_.GetIn8BitMode() ? bytes / 2 : bytes;
    bytesExpectedInAll_ = arriving;
    bytesStillExpected_ = arriving;

    // The overlap marker is negative and fails the first test, so it is compared by itself. An
    // overlapped exposure gets code 0 and leaves the actual length as it was. A zero length skips
    // this block and gets its code in SendReadCCD.
    if (seconds > 0.0f || (seconds == overlapMarker_ && cameraDetails_->CanOverlap())) {
        if (seconds == overlapMarker_)
            exposureCode_ = 0;
        else
            AssertExposureTime();
        lastExposureLength_ = actualSeconds_;
    }
    return true;
}

void ExposureControlBase::SendReadCCD(float seconds, bool isBias,
                                      IVexaCameraExposureDetails* details, bool awaitingTrigger)
{
    // Row and byte counts stay as InitExposure computed them, but the conversions after the
    // download read their flags from this copy. The details passed here must therefore have the
    // same 8-bit and oversampling settings as those given to InitExposure.
    details_.SetFrom(details);
    awaitingTrigger_ = awaitingTrigger;
    requestedSeconds_ = seconds;
    result_.Reset();

    const bool overlapped = seconds == overlapMarker_;
    if (!(seconds > 0.0f) && !(overlapped && cameraDetails_->CanOverlap())) {
        // Without a requested length, the length is the time since the last end stamp, taken
        // before the amp command so that the command's own time isn't counted. AssertExposureTime
        // runs later and may replace it.
        lastExposureLength_ = static_cast<float>(exposureEnd_.EllapsedMS() / 1000.0);
        SendAmpCommand();
    }
    if (details->GetStopGuidingBeforeDownload() && !details->GetIsContinuousExposure())
        guiding_->StopGuiding();

    // This time-out stays in force for the chunk reads of the download, which then shortens it
    // when it has finished.
    par_->SetTimeout(ReadRequestTimeoutMs);
    // Must come after the requested length is stored and before the request, which carries the
    // code and the micro flag set here.
    AssertExposureTime();
    control_->SendReadCCD(details, static_cast<float>(exposureCode_), isBias, micro_, overlapped,
                          awaitingTrigger);
}

void ExposureControlBase::SetStartAndEndToNow(float seconds)
{
    exposureStart_.SetToNow();
    // Adding 0.5 before the truncation rounds a positive length to the nearest millisecond: 1.2346
    // s gives 1235.1 and so 1235. The clamp keeps a huge length within int.
    const int ms = ExposureControlHelper::TruncateClamped(
        static_cast<double>(seconds) * 1000.0 + 0.5, std::numeric_limits<int>::min(),
        std::numeric_limits<int>::max());
    exposureEnd_.SetFrom(&exposureStart_, ms);
}

void ExposureControlBase::AbortDownload()
{
    if (!awaitingTrigger_) {
        RunDeviceSteps([this] {
            int reply = 0;
            return DoAbortAwaitingTrigger(&reply);
        });
    }
    lastExposureLength_ = 0.0f;
}

// --- Trigger ---

bool ExposureControlBase::InitWaitForTrigger()
{
    // The pin is touched only after the camera has given the armed reply, and its direction is set
    // before its level. If the poll fails, the pin stays as it was.
    const bool armed = RunDeviceSteps([this] {
        if (!commands_->SendCommandBytePoll(ExposureControlHelper::TriggerCommand, 1, ArmedReply,
                                            ExposureControlHelper::TriggerPolls,
                                            GetTriggerReplyLength(),
                                            ExposureControlHelper::TriggerPollWaitMs))
            return false;
        fx2_->SetBitDirection(ExposureControlHelper::TriggerPin, true);
        fx2_->SetBit(ExposureControlHelper::TriggerPin, true);
        return true;
    });
    if (!armed)
        result_.SetAwaitingTriggerError(true);
    return armed;
}

bool ExposureControlBase::WaitForTrigger(IDownloadInfo* info)
{
    int failures = 0;
    for (;;) {
        int reply = 0;
        // The abort and the reply are one exchange with the camera; the sleeps below are not.
        const bool ok = RunDeviceSteps([this, info, &reply] {
            // An abort doesn't leave the loop by itself. It is passed on to the camera, and the
            // wait ends with the reply that follows or with ten failed reads.
            const bool aborted = info->HasAborted() ? DoAbortAwaitingTrigger(&reply) : false;
            return DoAwitingTriggerGetRecok(aborted, &reply);
        });
        if (!ok) {
            if (++failures >= MaxTriggerFailures)
                return false;
            ThreadSleeper::SleepMS(TriggerPollSleepMs);
            continue;
        }
        failures = 0;
        // The whole int is compared, so a family with a longer reply matches a letter only when
        // its upper bytes are zero.
        switch (reply) {
            case 'A':
            case 'I':
                return AwaitingTriggerHasIntegrating();
            case 'T':
                return true;
            case 'W':
                // The two sleeps add up to 120 ms between polls while the camera reports that it
                // is waiting.
                ThreadSleeper::SleepMS(TriggerWaitSleepMs);
                ThreadSleeper::SleepMS(TriggerPollSleepMs);
                break;
            default:
                return false;
        }
    }
}

// --- Download ---

IExposureResult* ExposureControlBase::DownloadExposure(IDownloadInfo* info)
{
    // Lets the virtual steps reach the abort state through CurrentDownload, and is cleared again
    // on each way out.
    download_ = info;
    try {
        DebugHelper::App()->WriteLine("DownloadExposure Start");
        const int chunkWords = GetFlushChunkSize();
        const int flushTimeout = GetFlushReadTimeout();
        // May block until the camera is ready, so it comes before the first read and before the
        // percentage returns to 0.
        PrepareExpectedData();
        SetDownloadPercent(0);

        unsigned char* start = reinterpret_cast<unsigned char*>(writePointer_);
        // With no buffer, or after a failed check, the reading is skipped but the trigger
        // clean-up, the flush and the time-out change below still take place.
        if (start == nullptr) {
            DebugHelper::App()->WriteLine("DownloadExposure - No Buffer!");
        } else if (!CheckReadFail()) {
            // An abort leaves at once: no conversion, no clean-up, no flush.
            if (!ReadImage(info, start)) {
                download_ = nullptr;
                return &result_;
            }
            ConvertAndFinish(start);
        }

        if (awaitingTrigger_)
            RunDeviceSteps([this] {
                DoCleanUpAwaitingTriggerAfterDownload();
                return true;
            });
        DoFlushDeviceAfterDownload(flushTimeout, chunkWords);
        par_->SetTimeout(AfterDownloadTimeoutMs);
        // The pointer has to be tested as well: an exposure whose size no buffer can have expects
        // 0 bytes, so the counter alone would report success.
        result_.SetSuccess(start != nullptr && bytesStillExpected_ == 0);
        DebugHelper::App()->WriteLine("DownloadExposure-End %d", TimingLap());
    } catch (const std::exception& e) {
        // An exception ends here and isn't passed on; the caller still gets the result record, but
        // the steps after the throwing one are skipped.
        ErrorReporter::App.WriteError(DownloadLabel, e);
    } catch (...) {
        ErrorReporter::App.WriteError(DownloadLabel);
    }
    download_ = nullptr;
    return &result_;
}

// True means only that no abort was seen. A read that ran out of time also returns true, and the
// caller tells it from a complete one by the bytes still expected.
bool ExposureControlBase::ReadImage(IDownloadInfo* info, unsigned char* start)
{
    const IVexaDebug* log = DebugHelper::App();
    unsigned char* p = start;
    // Since the last chunk that brought bytes.
    StopWatch progress;
    while (bytesStillExpected_ > 0) {
        if (info->HasAborted())
            return false;
        // A family's correction is applied first and the chunk limit last. With the defaults,
        // 12,000,000 bytes are read as 5, 5 and 2 million, and the percentage goes 41, 83, 100.
        const int n = std::min(CorrectN(bytesStillExpected_), MaxChunkBytes);

        log->WriteLine("DownloadExposure-PrePar %d", TimingLap());
        int got = 0;
        {
            BulkTraceScope trace;
            log->WriteLine("\tParInStart %d", n);
            // The bus counts 16-bit words, n counts bytes. A chunk counts in full or not at all,
            // so after a failure the next pass reads to the same address again.
            got = par_->In(p, static_cast<unsigned int>(n / 2)) ? n : 0;
            log->WriteLine("\tParInEnd %d", got);
        }
        log->WriteLine("DownloadExposure-PostPar %d", TimingLap());

        if (got > 0) {
            bytesStillExpected_ -= got;
            p += got;
            // Held in 64 bits because the product with 100 would overflow an int above about 21
            // million bytes. The divisor can't be 0 here, since the loop runs only while bytes are
            // expected.
            const int64_t received = int64_t{bytesExpectedInAll_} - bytesStillExpected_;
            SetDownloadPercent(static_cast<int>(received * 100 / bytesExpectedInAll_));
            progress.Reset();
        } else if (progress.EllapsedMS() > GetDownloadTimeout()) {
            // Leaves the counter above 0: what arrived is still corrected and expanded, but the
            // finishing step is skipped and the download doesn't count as a success.
            break;
        } else {
            ThreadSleeper::SleepMS(ReadRetrySleepMs);
        }
    }
    return true;
}

void ExposureControlBase::ConvertAndFinish(unsigned char* start)
{
    const int received = bytesExpectedInAll_ - bytesStillExpected_;
    // Works on the bytes as they came over the bus, so it must run before the expansion changes
    // their layout.
    CorrectBuffer(start, received);

    if (details_.GetIn8BitMode())
        ExpandEightBit(writePointer_, received);

    if (bytesStillExpected_ != 0)
        return;
    // The gap has to be taken before the stamp is overwritten on the next line. Incomplete
    // downloads return above and leave the stamp alone.
    const long gapMs = VexaTime::DifferenceMS(&exposureStart_, &lastDownloadEnd_);
    lastDownloadEnd_.SetToNow();
    // Runs before the finishing step, so that a family's code gets the averaged pixels and not the
    // three samples of each.
    if (details_.GetIsOverSampled())
        AverageOverSampled(writePointer_, bytesExpectedInAll_ / 2);
    DoFinishImageDownload(writePointer_, gapMs, expectPrecharge_, &result_);
}

namespace {

// Expands n bytes copied out of the buffer into the n pixels at to.
template <int N>
void ExpandBlock(const unsigned char* from, unsigned short* to)
{
    // Multiplying by 257 puts the byte in both halves of the word, which maps the full range
    // exactly: 0 stays 0, 128 becomes 32896 and 255 becomes 65535.
    for (int i = 0; i < N; ++i)
        to[i] = static_cast<unsigned short>(from[i] * 257);
}

}   // namespace

void ExposureControlBase::ExpandEightBit(unsigned short* pixels, int bytes)
{
    // Blocks from the end: block [at, at + n) is copied out first and lands in bytes
    // [2 at, 2 at + 2n), at or past every byte not yet expanded. The copy and the fixed block
    // length let the compiler widen the loop without caring about the overlap.
    constexpr int Block = 256;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(pixels);
    unsigned char block[Block];
    int end = bytes;
    // For 600 bytes the blocks start at 344 and then at 88, which leaves bytes 0 to 87 for the
    // loop below.
    for (; end >= Block; end -= Block) {
        std::memcpy(block, in + end - Block, Block);
        ExpandBlock<Block>(block, pixels + end - Block);
    }
    // Pixel i covers bytes 2i and 2i + 1, so going downwards overwrites only bytes that have
    // already been read. At i = 0 the byte is read before its own place is written.
    for (int i = end - 1; i >= 0; --i)
        pixels[i] = static_cast<unsigned short>(in[i] * 257);
}

void ExposureControlBase::AverageOverSampled(unsigned short* samples, int words)
{
    // Pixel k is written at k, at or before its first sample 3k, which is read first.
    if (words <= 0)
        return;
    // Six words give (6 - 1) / 3 = 1, so k takes 0 and 1. The count must be a multiple of three,
    // because each group is read in full.
    for (int k = 0; k <= (words - 1) / 3; ++k) {
        const int sum = samples[3 * k] + samples[3 * k + 1] + samples[3 * k + 2];
        // The division drops the remainder: samples 10, 11 and 13 add up to 34 and give 11.
        samples[k] = static_cast<unsigned short>(sum / 3);
    }
}

// --- Defaults of the steps ---

void ExposureControlBase::PrepareExpectedData()
{
    // The actual length is the one the exposure code stands for, so the end stamp follows what the
    // camera was told and not the rounded-off request.
    SetStartAndEndToNow(actualSeconds_);
}

bool ExposureControlBase::DoAbortAwaitingTrigger(int*)
{
    fx2_->SetBit(ExposureControlHelper::TriggerPin, false);
    return false;
}

bool ExposureControlBase::DoAwitingTriggerGetRecok(bool, int* reply)
{
    unsigned char bytes[4] = {};
    // Keeps a family's reply length within the four bytes of the local array, which is also what
    // fits in the int. Bytes that aren't read stay zero.
    const int n = std::clamp(GetTriggerReplyLength(), 0, 4);
    const bool ok = commands_->ReadResponse(bytes, n);
    *reply = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24;
    return ok;
}

bool ExposureControlBase::AwaitingTriggerHasIntegrating()
{
    return false;
}

void ExposureControlBase::CorrectBuffer(unsigned char*, int)
{}

void ExposureControlBase::DoFinishImageDownload(unsigned short*, long, bool, ExposureResult*)
{}

void ExposureControlBase::DoCleanUpAwaitingTriggerAfterDownload()
{
    ExposureControlHelper::CleanUpAwaitingTriggerAfterDownload(fx2_, commands_,
                                                               GetTriggerReplyLength());
}

void ExposureControlBase::DoFlushDeviceAfterDownload(int timeout, int chunkWords)
{
    ExposureControlHelper::FlushDeviceAfterDownload(par_, timeout, chunkWords);
}

bool ExposureControlBase::GetExpectPreCharge() const
{
    return details_.GetPreChargeMode() == 2;
}

int ExposureControlBase::GetNXPix() const
{
    return details_.GetXNum() / std::max(details_.GetXBin(), 1);
}

int ExposureControlBase::GetNPix() const
{
    // Uses the rows of the working details. These hold one field of an interlaced sensor, hence
    // the doubling for hi-res: 500 rows of 1000 pixels make 1,000,000 pixels.
    const int pixels = pixelsPerRow_ * rows_;
    return result_.IsHiRes() ? 2 * pixels : pixels;
}

bool ExposureControlBase::GetApplyBlackLevelCorrection() const
{
    return false;
}

void ExposureControlBase::SendAmpCommand()
{}

int ExposureControlBase::GetTriggerReplyLength() const
{
    return 1;
}

int ExposureControlBase::GetFlushChunkSize() const
{
    return 64;
}

int ExposureControlBase::GetFlushReadTimeout() const
{
    return 2;
}

int ExposureControlBase::GetDownloadTimeout() const
{
    return 30000;
}

int ExposureControlBase::CorrectN(int bytes) const
{
    return bytes;
}

bool ExposureControlBase::CheckReadFail()
{
    return false;
}

}   // namespace VexaCore
