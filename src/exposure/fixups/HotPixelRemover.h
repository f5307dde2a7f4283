#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "VexaExport.h"
#include "core/threading/VexaWorker.h"
#include "exposure/fixups/HotPixelCorrector.h"
#include "exposure/fixups/IHotPixelRemover.h"

namespace VexaCore {

class IExposureInfo;

// The hot-pixel remover every camera owns (see IHotPixelRemover).
//
// Automatic mode: RemoveHotPixels sets the list found in the previous image aside, analyses the
// uncorrected image into the new list and threshold, then corrects the previous list's pixels
// (so the exclude rule uses this image's threshold). The list is corrected only on an image of
// the size it was found in; any other image is only analysed. Turning removal on from off, or
// leaving advanced mode, forgets the list, so the first image after that passes unchanged.
//
// Advanced mode: a dark frame, exposed through the camera, gives the list (and each listed
// pixel's neighbours, kept whatever the mode so that a host may calculate before selecting
// advanced mode). Images of another width or height than the dark frame pass unchanged, as do
// all images until a dark frame is ready.
//
// The dark frame is calculated on the remover's own worker: it starts the camera's exposure
// (a refused start is not an error: the image the camera has published, or publishes next, is
// taken), then polls the camera's exposure info every pollMs, as a timed wait on the worker's
// trigger, until an image is ready or more than seconds + 5 whole seconds have passed (status
// 7, logged). The camera is borrowed for that time: the camera deletes the remover, its first
// part, before anything else, and the destructor stops the calculation and joins the worker
// (within one poll) before any member goes. A second start while one runs answers 7.
//
// Threads: configuring calls on the host's thread (under the camera lock), RemoveHotPixels on
// the exposure thread, the calculation on the worker. The settings and flags are atomic; the
// automatic list belongs to the exposure thread alone; the dark frame's results are replaced
// under their own lock, which a removal in advanced mode holds while it reads them.
class VEXA_API HotPixelRemover : public IHotPixelRemover
{
public:
    static constexpr int DefaultPollMs = 500;
    // A dark frame may take this many seconds longer than its exposure.
    static constexpr int DarkFrameGraceSeconds = 5;

    // Test seams; the defaults are the real ones.
    struct Options
    {
        // Threads that share a long correction, the exposure thread's included (0: the
        // machine's processors).
        int workers = 0;
        int pollMs = DefaultPollMs;
        // Milliseconds of a steady clock (null: the library's performance counter).
        std::function<int64_t()> clockMs;
        // Called on the worker as the last step of a calculation that ended by itself, with
        // its status (0 ready, 7 timed out).
        std::function<void(int status)> calculated;
    };

    HotPixelRemover();
    explicit HotPixelRemover(Options options);
    ~HotPixelRemover() override;
    HotPixelRemover(const HotPixelRemover&) = delete;
    HotPixelRemover& operator=(const HotPixelRemover&) = delete;

    int HotPixelAutoRemoval(bool enable, IVexaCamera* camera) override;
    int HotPixelAdvancedRemoval(bool enable, bool advanced, bool exclude,
                                HotPixelSensitivity sensitivity, IVexaCamera* camera) override;
    int HotPixelAdvancedStartCalculateHotPixels(IVexaCamera* camera, float seconds) override;
    int HotPixelAdvancedCalculationComplete(bool* done) override;
    int RemoveHotPixels(unsigned short* pixels, int width, int height) override;

    // What the remover holds (for tests).
    bool IsEnabled() const { return enabled_.load(); }
    bool IsAdvanced() const { return advanced_.load(); }
    bool IsExclude() const { return exclude_.load(); }
    int Sensitivity() const { return sensitivity_.load(); }
    bool IsCalculating() const { return calculating_.load(); }
    // The threshold of the last automatic analysis; call on the exposure thread.
    double Threshold() const { return threshold_; }
    // The dark frame's results (copies, under their lock).
    std::vector<int> DarkList() const;
    std::map<int, std::vector<int>> NeighbourMap() const;
    double DarkThreshold() const;
    int DarkFramePixelCount() const;

private:
    // Answers 0 when the camera may be configured, else 5 (colour) or 7 (calculating).
    int Refusal(IVexaCamera* camera) const;
    void SetMode(bool enable, bool advanced);
    void Calculate(IVexaCamera* camera, float seconds);
    // Takes the published image when one is ready and readable; false otherwise.
    bool TakeDarkFrame(IExposureInfo* info);
    int64_t NowMs() const;

    std::atomic<bool> calculating_{false};
    std::atomic<bool> ready_{false};
    std::atomic<int> status_{0};
    std::atomic<bool> enabled_{false};
    std::atomic<bool> advanced_{false};
    std::atomic<bool> exclude_{false};
    std::atomic<int> sensitivity_{0};
    // Set by the host's thread, acted on by the exposure thread.
    std::atomic<bool> forgetAutomatic_{false};

    // The exposure thread's own.
    double threshold_ = 0.0;
    std::vector<int> automatic_;
    std::vector<int> previous_;
    int automaticWidth_ = 0;
    int automaticHeight_ = 0;
    HotPixelCorrector corrector_;

    // The dark frame's results, replaced whole by the worker.
    mutable std::mutex darkMutex_;
    std::vector<int> darkList_;
    std::map<int, std::vector<int>> neighbours_;
    double darkThreshold_ = 0.0;
    int darkWidth_ = 0;
    int darkHeight_ = 0;

    const int pollMs_;
    const std::function<int64_t()> clockMs_;
    const std::function<void(int)> calculated_;
    // Last: joined in the destructor before anything above goes.
    VexaWorker worker_;
};

}   // namespace VexaCore
