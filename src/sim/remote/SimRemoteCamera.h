#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

#include "sim/remote/SimRemoteDevice.h"

namespace VexaSim {

// One connected camera of the simulated remote service: the settings its setters store and its
// getters answer, and its exposure. The exposure has no timer: its state follows the steady
// clock whenever a request asks (exposing for the exposure time, then downloading for the
// device's downloadMs, then idle with an image ready; an abort shows aborting for AbortMS, then
// idle without an image). The device's knobs can keep an exposure from ever becoming ready and
// an abort from ever being confirmed. Not locked: the cameras table guards it.
class SimRemoteCamera
{
public:
    using Clock = std::chrono::steady_clock;

    // The states in the numbering of the camera API.
    static constexpr int Idle = 0;
    static constexpr int Exposing = 2;
    static constexpr int Downloading = 4;
    static constexpr int Aborting = 5;
    static constexpr int AbortMS = 10;
    static constexpr int MaxBin = 4;

    struct Geometry
    {
        int x = 0;
        int y = 0;
        int width = 0;   // binned
        int height = 0;   // binned
        int binX = 1;
        int binY = 1;
    };

    SimRemoteCamera(int index, const SimRemoteDevice& device);

    int Index() const { return index_; }
    const SimRemoteDevice& Device() const { return device_; }

    int State(Clock::time_point now);
    // Starts an exposure of ms milliseconds; false (nothing changes) unless idle.
    bool Start(int ms, Clock::time_point now);
    void Abort(Clock::time_point now);
    // Ends the exposure time now; the download follows.
    void Stop(Clock::time_point now);
    bool ImageReady(Clock::time_point now);
    float SecondsRemaining(Clock::time_point now);
    float LastSeconds() const { return lastMs_ / 1000.0f; }
    bool HasStarted() const { return exposures_ > 0; }
    std::time_t StartWallTime() const { return startWall_; }
    int StartMilliseconds() const { return startMs_; }

    // The image the last exposure produces: its geometry, and 2 × width × height bytes in
    // which pixel (x, y) is (x + y × width + the exposure's number) mod 65536, little-endian,
    // so that a stale image shows. Kept until the next exposure.
    Geometry ImageGeometry() const;
    std::shared_ptr<const std::vector<uint8_t>> Image();

    // Settings.
    int binX = 1;
    int binY = 1;
    int subX = 0;
    int subY = 0;
    int subWidth;
    int subHeight;
    bool subSample = false;
    bool continuous = false;
    bool dark = false;
    bool preview = false;
    bool autoBlack = false;
    int precharge = 0;
    bool eightBit = false;
    bool overlappedValid = false;
    float overlappedSeconds = 0;
    bool triggered = false;
    int processing = 0;
    bool amplifier = false;
    bool amplifierSwitched = false;
    std::map<uint16_t, std::vector<uint8_t>> options;
    std::vector<int32_t> columns;
    bool fixColumns = false;
    int wheelPosition = 0;
    int gain[2] = {0, 0};
    int offset[2] = {0, 0};
    int gpioDirection = 0;
    int gpioValues = 0;
    int guideDirection = 0;
    int guidePort = 0;
    bool stopGuidingBeforeDownload = false;
    int aperture = 0;
    int focus = 0;
    bool shutterOpen = false;
    int shutterSpeed = 0;
    int coolingSetPoint = 0;
    int coolingPower = 0;
    int windowHeater = 0;

private:
    int index_;
    SimRemoteDevice device_;
    bool exposing_ = false;
    bool aborting_ = false;
    bool ready_ = false;
    Clock::time_point start_;
    Clock::time_point abortAt_;
    int ms_ = 0;
    int lastMs_ = 0;
    int exposures_ = 0;
    Geometry geometry_;
    std::time_t startWall_ = 0;
    int startMs_ = 0;
    std::shared_ptr<const std::vector<uint8_t>> image_;
    int imageNumber_ = -1;
    int imageWidth_ = 0;
    int imageHeight_ = 0;
};

}   // namespace VexaSim
