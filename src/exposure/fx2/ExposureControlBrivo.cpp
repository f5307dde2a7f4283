/*
 * Fits the shared exposure steps to a camera that shows on a pin when it is busy and sends the
 * whole sensor for each read. Before reading, it waits for the pin and probes the bus with a
 * single word. After a complete download it cuts a requested subframe out of the full frame in
 * place. If reference rows were requested, it then compares the mean of the last one with the
 * optimum black level and moves the preview offset for later frames.
 */
#include "exposure/fx2/ExposureControlBrivo.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>

#include "camera/controls/blacklevel/IADCControl.h"
#include "camera/controls/blacklevel/IBlackLevelControl.h"
#include "core/diagnostics/DebugHelper.h"
#include "core/time/StopWatch.h"
#include "device/fx2/IFX2Device.h"
#include "device/fx2/IParDevice.h"
#include "exposure/fx2/ExposureControlHelper.h"
#include "exposure/records/IDownloadInfo.h"

namespace VexaCore {

namespace {
// Reference rows after the frame: 8 / YBin + 1 of them; the mean is taken over the last one.
constexpr int ReferenceRowSpan = 8;

int AtLeastOne(int bin)
{
    return std::max(bin, 1);
}
}   // namespace

ExposureControlBrivo::ExposureControlBrivo(IVexaCameraDetails* cameraDetails,
                                           IManagableVexaCameraControl* control, IKvDevice* kv,
                                           IBrivoConfig* config, IFX2Device* fx2,
                                           ICommandDevice* commands, IParDevice* par,
                                           IADCControl* adc, IBlackLevelControl* blackLevel,
                                           IGuidingControl* guiding, bool useMapping)
    : ExposureControlBase(cameraDetails, control, commands, par, fx2, guiding, useMapping),
      kv_(kv),
      config_(config),
      adc_(adc),
      blackLevel_(blackLevel)
{
    static_cast<void>(kv_);
    static_cast<void>(config_);
}

void ExposureControlBrivo::PrepareExpectedData()
{
    // A length of zero or less returns before the stamps are set, so the earlier start stamp
    // survives and AssertExposureTime can measure from it.
    if (!(RequestedSeconds() > 0.0f))
        return;
    SetStartAndEndToNow(ActualSeconds());

    const StopWatch waited;
    for (;;) {
        bool busy = false;
        // A pin that can't be read ends the wait just as an idle one does; the probe in
        // CheckReadFail then decides whether reading makes sense.
        if (!Fx2()->GetBit(BusyPin, &busy) || !busy)
            return;
        std::this_thread::yield();
        const IDownloadInfo* info = CurrentDownload();
        // Only the wait ends here. The download itself stops when ReadImage checks for the abort.
        if (info != nullptr && info->HasAborted())
            return;
        if (waited.EllapsedMS() > GetDownloadTimeout()) {
            DebugHelper::App()->WriteLine(
                "ExposureControlBrivo::PrepareExpectedData - Busy Timeout!");
            return;
        }
    }
}

void ExposureControlBrivo::AssertExposureTime()
{
    const double s = RequestedSeconds();
    int code = 0;
    double actual = 0.0;
    if (s != 0.0) {
        // The lower limit of 1 keeps a non-zero length from becoming code 0, which stands for a
        // zero request. A length shorter than one tick and the negative overlap marker both give
        // 1.
        code = ExposureControlHelper::TruncateClamped(s * TicksPerSecond / SecondsPerTick, 1,
                                                      std::numeric_limits<int>::max());
        // Computed back from the truncated code, so it is the length the camera counts and can be
        // shorter than the request.
        actual = static_cast<double>(code) * SecondsPerTick / TicksPerSecond;
    }
    SetExposureCode(code, static_cast<float>(actual), false);

    // A continuous exposure lasts from the previous code computation to this one, so the stamp is
    // read here and renewed only at the end. For code 0, the time since the exposure start
    // replaces the value SendReadCCD measured from the end stamp.
    if (Details().GetIsContinuousExposure())
        SetLastExposureLength(static_cast<float>(CodeComputationTime().EllapsedMS() / 1000.0));
    else if (code == 0)
        SetLastExposureLength(static_cast<float>(ExposureStart().EllapsedMS() / 1000.0));
    CodeComputationTime().SetToNow();
}

bool ExposureControlBrivo::CheckReadFail()
{
    // The probe takes one word off the bus that is neither stored nor counted in the expected
    // bytes. It must run once per download, as a second call would take another word.
    unsigned char probe[2] = {};
    return !Par()->In(probe, 1);
}

void ExposureControlBrivo::DoFlushDeviceAfterDownload(int, int)
{}

bool ExposureControlBrivo::GetExpectPreCharge() const
{
    return Details().GetPreChargeInSlowMode() && !Details().GetIsPreview();
}

int ExposureControlBrivo::GetNPix() const
{
    // Counts the whole sensor whatever window was requested, which is why a subframe has to be
    // cropped later. Each axis is divided separately: 1001 x 801 at bin 2 gives 500 x 400 pixels.
    return SensorHeight() / AtLeastOne(Details().GetYBin()) *
        (SensorWidth() / AtLeastOne(Details().GetXBin()));
}

bool ExposureControlBrivo::GetApplyBlackLevelCorrection() const
{
    // The condition on the mode is the exact opposite of GetExpectPreCharge. Reference rows
    // therefore come only with frames of one word a pixel, and AdjustBlackLevel relies on that
    // when it computes their position.
    return blackLevel_->GetAllowAdjustment() &&
        (Details().GetIsPreview() || !Details().GetPreChargeInSlowMode());
}

int ExposureControlBrivo::GetFlushChunkSize() const
{
    return 2048;
}

int ExposureControlBrivo::GetFlushReadTimeout() const
{
    return 3;
}

int ExposureControlBrivo::GetDownloadTimeout() const
{
    // Limits the wait for the busy pin as well as the time a download may go without progress.
    return 10000;
}

void ExposureControlBrivo::DoFinishImageDownload(unsigned short* pixels, long gapMs,
                                                 bool expectPrecharge, ExposureResult* result)
{
    const VexaCameraExposureDetails& d = Details();
    const int xBin = AtLeastOne(d.GetXBin());
    const int yBin = AtLeastOne(d.GetYBin());
    // Crops in binned pixels, each two words wide with pre-charge. A window that fits in the frame
    // leaves the reference rows behind it untouched, so they can still be read afterwards.
    if (d.IsSubframe())
        CropSubframe(pixels, expectPrecharge ? 2 : 1, SensorWidth() / xBin, SensorHeight() / yBin,
                     d.GetXStart() / xBin, d.GetYStart() / yBin, d.GetXNum() / xBin,
                     d.GetYNum() / yBin);
    // The reference rows are there only when InitExposure asked for them; the live setting
    // may have changed since.
    if (ReferenceRowsExpected() && blackLevel_->GetAllowAdjustment() && gapMs < BlackLevelGapMs)
        AdjustBlackLevel(pixels, result);
}

void ExposureControlBrivo::CropSubframe(unsigned short* pixels, int wordsPerPixel, int frameWidth,
                                        int frameHeight, int x, int y, int cols, int rows)
{
    if (cols <= 0 || rows <= 0)
        return;
    const size_t pixel = static_cast<size_t>(wordsPerPixel);
    const size_t rowWords = static_cast<size_t>(cols) * pixel;
    // The columns of the window inside the frame.
    const int inside = std::clamp(frameWidth - x, 0, cols);
    // A window that reaches past the right edge is copied only in part: in a frame 1000 wide, x =
    // 900 with 200 columns leaves 100 to copy and 100 to fill.
    const size_t insideWords = static_cast<size_t>(inside) * pixel;
    for (int r = 0; r < rows; ++r) {
        unsigned short* to = pixels + static_cast<size_t>(r) * rowWords;
        size_t copied = 0;
        const int sourceRow = y + r;
        if (sourceRow < frameHeight && insideWords > 0) {
            // For a window 200 wide at x = 300, y = 50 in a frame 1000 wide, row 0 moves from word
            // 50300 to 0 and row 1 from 51300 to 200.
            const unsigned short* from = pixels +
                (static_cast<size_t>(sourceRow) * static_cast<size_t>(frameWidth) +
                 static_cast<size_t>(x)) *
                    pixel;
            // Rows move towards the start in ascending order: a row's target never reaches
            // a later row's source, but may overlap its own.
            std::memmove(to, from, insideWords * sizeof(unsigned short));
            copied = insideWords;
        }
        // Clears the part of the row outside the frame, or the whole row below it, where words of
        // the full frame would otherwise remain.
        std::fill(to + copied, to + rowWords, static_cast<unsigned short>(0));
    }
}

void ExposureControlBrivo::AdjustBlackLevel(const unsigned short* pixels, ExposureResult* result)
{
    const int xBin = AtLeastOne(Details().GetXBin());
    const int yBin = AtLeastOne(Details().GetYBin());
    const int rowLength = SensorWidth() / xBin;
    if (rowLength <= 0)
        return;
    // Skips the frame and all reference rows but the last. For 1000 x 800 at bin 1 that is 800,000
    // + 8 x 1000 = 808,000, the start of the ninth row.
    const size_t first =
        static_cast<size_t>(rowLength) * static_cast<size_t>(SensorHeight() / yBin) +
        static_cast<size_t>(ReferenceRowSpan / yBin) * static_cast<size_t>(rowLength);
    uint64_t sum = 0;
    for (int i = 0; i < rowLength; ++i)
        sum += pixels[first + static_cast<size_t>(i)];
    const auto mean = static_cast<unsigned>(sum / static_cast<uint64_t>(rowLength));

    const int offBy = static_cast<int>(mean) - blackLevel_->GetBlackLevelOptimum();
    // Within the tolerance the offset stays put, so small variations between frames don't keep
    // moving it.
    if (offBy >= -BlackLevelTolerance && offBy <= BlackLevelTolerance)
        return;
    const int current = adc_->GetPreviewOffset();
    // The returned value is a complete new offset and not a difference, which is why it can be
    // compared with the current one and set directly.
    const int next = adc_->GetPreviewOffsetAdjustment(offBy);
    if (next == current)
        return;
    adc_->SetPreviewOffsetValue(next);
    adc_->SetPreviewOffset(next);
    // Marks that the offset was changed. The pixels of this result were still taken with the
    // previous one.
    result->SetBlackLevelAdjustmentError(true);
}

}   // namespace VexaCore
