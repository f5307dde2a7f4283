#pragma once

#include <cstdint>
#include <string>

namespace VexaSim {

// One device of the simulated remote camera service's table, as the device queries by index
// describe it. handle 0 stands for the default, 0x40000000 + the table index.
struct SimRemoteDevice
{
    static constexpr int MaxWidth = 9568;
    static constexpr int MaxHeight = 6380;

    bool isCamera = true;
    bool present = true;
    bool inUse = false;
    bool hasFilterWheel = false;
    bool hasGuidePort = false;
    std::string name = "Simulated remote camera";
    std::string serial;
    int vid = 0;
    int pid = 0;
    uint32_t handle = 0;
    // The sensor, 1..MaxWidth by 1..MaxHeight.
    int width = 64;
    int height = 48;
    // The exposure model of the device's camera: how long the download lasts after the
    // exposure time; an exposure that never becomes ready (it stays exposing); an abort the
    // camera never confirms (it stays aborting).
    int downloadMs = 20;
    bool neverReady = false;
    bool abortNeverConfirmed = false;
};

}   // namespace VexaSim
