#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace VexaTest {

// The foreign camera behind a relay exposure thread, as the legacy library and the remote
// service both present it, for the rigs that put it behind FakeUSB1Wrapper and
// MockSkyloWrapper. Each exposure polls through the scripted CameraState answers (one per
// ImageReady that answers false), then is ready; AbortExposure makes CameraState answer 5 for
// abortPolls polls, then 0 (or 5 for ever). The image of exposure n (counting starts from 1)
// has pixel i = (i + n) mod 65536.
//
// Every call is recorded by name with whether it carried the camera's handle; Hold(op) stops
// the next calls of op (after skip of them) on the calling thread until Release. Thread-safe.
class RelayCameraModel
{
public:
    struct Script
    {
        int startResult = 0;
        std::vector<int> states{2};
        bool neverReady = false;
        int abortPolls = 1;
        bool abortNeverConfirmed = false;
        // GetImageData's six outputs.
        int x = 0, y = 0, width = 100, height = 50, xBin = 1, yBin = 1;
        // Legacy: the library answers no pixels.
        bool nullPixels = false;
        // Remote: the byte count the service reports, as a change of the image's size; with
        // zeroCount, 0 bytes.
        int countDelta = 0;
        bool zeroCount = false;
    };

    void SetScript(const Script& script);
    Script GetScript() const;

    // --- The calls, made by the rigs.
    void Enter(const std::string& op, bool handleOk);
    int StartExposure();
    bool ImageReady();
    int CameraState();
    int AbortExposure();
    void GetImageData(int* x, int* y, int* width, int* height, int* xBin, int* yBin);
    // The pixels of the last image (null when the script says so); sized width × height.
    const uint16_t* Pixels();
    // Remote: copies the image into buffer of capacity bytes, as the service would; count as
    // the script says.
    void CopyImage(int* count, unsigned char* buffer, int capacity);

    // --- The test's side.
    // Lets skip calls of op pass, then holds the following ones.
    void Hold(const std::string& op, int skip = 0);
    bool WaitUntilHeld(const std::string& op, int timeoutMs);
    void Release();
    std::vector<std::string> Ops() const;
    size_t Count(const std::string& op) const;
    bool AllCallsCarriedHandle() const;
    void ClearOps();
    int Exposures() const;
    // The image exposure n gives.
    std::vector<unsigned char> ExpectedImage(int n, int width, int height) const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Script script_;
    std::vector<std::string> ops_;
    bool foreignHandle_ = false;
    std::map<std::string, int> holds_;
    std::string held_;
    int exposures_ = 0;
    int polls_ = 0;
    bool aborting_ = false;
    int abortPolls_ = 0;
    std::vector<uint16_t> pixels_;
};

}   // namespace VexaTest
