#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/VexaCameraDetails.h"
#include "exposure/fx3/ExposureThreadFX3.h"
#include "exposure/fx3/IExposureThreadFX3PixelCorrector.h"
#include "exposure/records/VexaCameraExposureDetails.h"
#include "support/common/CallJournal.h"
#include "support/devices/FakeFX3Device.h"
#include "support/exposure/Fx3ExposureDoubles.h"

namespace VexaTest {

// An FX3 exposure thread over FakeFX3Device and the FX3 doubles, with a gated log as the
// process's sink and a sleep recorder on both of the thread's workers (through the thread's
// wrapper), so that no test waits for a fixed delay. The corrector defaults to an IMX428 one
// over a small sensor; Make builds the thread, Start starts it.
class Fx3ThreadRig
{
public:
    static constexpr int Width = 64;
    static constexpr int Height = 32;
    static constexpr int TimeoutMs = 10000;

    Fx3ThreadRig();
    ~Fx3ThreadRig();

    void Make(int width = Width, int height = Height);
    void Start();
    VexaCore::ExposureThreadFX3& Thread() { return *thread; }
    // The details copy the starts hand over.
    bool StartOne(float seconds = 0.05f, bool fast = false);
    // A frame of n pixels, value i + 1 at index i (never zero).
    void SetCountingFrame(int n);
    // Waits until the thread is in state; false after TimeoutMs.
    bool WaitForState(VexaCore::ExposureState state);
    bool WaitForImage();
    // The sleeps the workers asked for, in order.
    std::vector<int> WorkerSleeps() const;
    // The register writes and the start command, "0x401 0 16 0 16", stop commands left out.
    std::vector<std::string> Registers() const;
    void ClearJournal() { journal.Clear(); }
    // Waits until n worker bodies (the exposure worker's and the fast-mode worker's passes)
    // have returned; false after TimeoutMs.
    bool WaitForBodiesEnded(int n);

    GatedLog log;
    CallJournal journal;
    FakeFX3Device device{&journal};
    FakeFx3Fpga fpga;
    FakeFx3PowerUp power;
    FakeCameraOptions options;
    RecordingHotPixelRemover remover;
    GatedWaitTime wait;
    VexaCore::VexaCameraDetails camera;
    VexaCore::VexaCameraExposureDetails details{3, 5, 10, 10, 1, 1};
    std::unique_ptr<VexaCore::IExposureThreadFX3PixelCorrector> corrector;
    std::unique_ptr<VexaCore::ExposureThreadFX3> thread;

private:
    mutable std::mutex sleepLock_;
    std::vector<int> sleeps_;
    std::atomic<int> bodiesEnded_{0};
};

}   // namespace VexaTest
