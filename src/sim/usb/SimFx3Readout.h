#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace VexaSim {

class SimDeviceLink;
class SimFx3Stream;

// The read-out of a simulated FX3 camera's FPGA, written from the read-out protocol alone:
// it latches the exposure registers (0x310 exposure ms, 0x401 window x, width, y, height,
// 0x402 row words, 0x403 edges left, right, top, bottom, 0x532 and 0x533 on-sensor binning),
// and each 0x301 pushes one frame of the window into the image stream after the exposure time,
// 16-bit or packed as value 0x513 says at that moment.
//
// - Model: the read-out size; where the sensor's image starts in it (Pelda (64, 22), IMX455
//   (16, 0), the others (0, 0)); the edge mode: Exact drops the edges as given, Pairs (the Sony
//   IMX FPGAs) drops left & ~1 and right & ~1 columns. The image S(x, y) is a default whose top
//   12 bits are never zero, or the test's.
// - Rows y + top to y + height - bottom - 1. 16-bit: the window minus the dropped columns, as
//   little-endian words S(column - ox, row - oy). Packed: the whole window of S >> 4, four
//   pixels in three words; non-zero left or right edges, or row words other than width x 3 / 4,
//   are violations.
// - 0x301 without the sensor supply good is a violation and sends nothing. Timing: real time
//   (the default), Instant (at once), Held (at ReleaseExposure) or Silent (never, for a
//   free-running stream). 0x302 cancels a frame not
//   yet pushed. FireTrigger pushes a frame without 0x301 (the whole read-out when nothing is
//   latched). Everything is recorded.
//
// Owned by its camera, which feeds it every command; thread-safe. Violations go to the link.
class SimFx3Readout
{
public:
    enum class EdgeMode
    {
        Exact,
        Pairs,
    };
    enum class Timing
    {
        RealTime,
        Instant,
        Held,
        Silent,   // latches and records, sends nothing: the stream's own data serves
    };
    struct Model
    {
        int width = 0;
        int height = 0;
        int offsetX = 0;
        int offsetY = 0;
        EdgeMode edges = EdgeMode::Exact;
    };
    // The latched registers.
    struct Registers
    {
        uint32_t exposureMs = 0;
        uint16_t x = 0, width = 0, y = 0, height = 0;
        uint16_t rowWords = 0;
        uint16_t left = 0, right = 0, top = 0, bottom = 0;
        uint16_t binningOn = 0, binningFactor = 0;
        bool windowLatched = false;
    };
    using Image = std::function<uint16_t(int x, int y)>;

    static constexpr uint16_t BitSendModeValue = 0x513;

    static Model PeldaModel();
    static Model SonyModel(int width, int height);
    static Model Imx455Model();
    static Model E2vModel();
    // A pattern over every position whose top 12 bits are never zero.
    static uint16_t DefaultImage(int x, int y);

    explicit SimFx3Readout(SimFx3Stream& stream);
    ~SimFx3Readout();
    SimFx3Readout(const SimFx3Readout&) = delete;
    SimFx3Readout& operator=(const SimFx3Readout&) = delete;

    void SetModel(const Model& model);
    void SetImage(Image image);
    void SetTiming(Timing timing);
    void SetInstantExposures(bool on) { SetTiming(on ? Timing::Instant : Timing::RealTime); }
    // Pushes the frame a held 0x301 is waiting with; false when none waits.
    bool ReleaseExposure();
    void FireTrigger();

    // The camera's command path: every command with its argument bytes, whether the sensor
    // supply is good and value 0x513 at this moment.
    void Command(uint16_t code, const std::vector<unsigned char>& arguments, bool powered,
                 bool packed, SimDeviceLink* link);

    Registers Latched() const;
    // The frame the latched registers give, as the stream would carry it.
    std::vector<unsigned char> Frame(bool packed, SimDeviceLink* link = nullptr) const;
    std::vector<std::string> Records() const;
    int FramesPushed() const;

private:
    std::vector<unsigned char> FrameLocked(const Registers& r, bool packed,
                                           SimDeviceLink* link) const;
    void Push(std::vector<unsigned char> frame, const std::string& what);
    void StopTimer(std::unique_lock<std::mutex>& hold);

    SimFx3Stream& stream_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Model model_ = PeldaModel();
    Image image_;
    Timing timing_ = Timing::RealTime;
    Registers registers_;
    std::vector<unsigned char> held_;
    bool heldWaiting_ = false;
    uint64_t generation_ = 0;   // a 0x302 or a new 0x301 moves it on; a timer checks it
    std::thread timer_;
    std::vector<std::string> records_;
    int framesPushed_ = 0;
};

}   // namespace VexaSim
