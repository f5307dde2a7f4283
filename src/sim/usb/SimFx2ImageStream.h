#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sim/usb/SimFx2Answer.h"

namespace VexaSim {

class SimFx2Board;
class SimFx2Controller;
struct SimFx2CameraCommand;

// One read-out request as the camera decoded it, the values as the frame carries them: the
// exposure time, the bins, the start and the size in sensor pixels (the Vym frame's start and
// end after its start offsets, its size end - start), and the flag bytes (low byte first:
// Vym bytes 11 and 12, Zelk and the "CMD" families bytes 14 and 15; Brivo the register-2
// value). Brivo sends no geometry.
struct SimFx2ReadOut
{
    int time = 0;
    int xBin = 0;
    int yBin = 0;
    int xStart = 0;
    int yStart = 0;
    int width = 0;
    int height = 0;
    int flags = 0;
    int place = -1;   // as SimFx2CameraCommand::place
};

// How the camera sends each pixel.
enum class SimFx2PixelForm
{
    Plain,   // one 16-bit word p
    PreCharge,   // two words: the reset level R = p ^ 0x8000, then the signal S = p
    EightBit,   // one byte: the low byte of p
    OverSampled,   // three words whose integer mean is p (p - d, p, p + d)
};

// The image the camera sends at its next read-out. Pixels are p(x, y) for x < width, y < height,
// row after row, in the given form.
struct SimFx2ImageSpec
{
    int width = 0;
    int height = 0;
    SimFx2PixelForm form = SimFx2PixelForm::Plain;
    // Null: SimFx2ImageStream::DefaultPattern.
    std::function<uint16_t(int x, int y)> pattern;
    // Brivo: rows of words at a level after the frame (the black-level reference).
    int referenceRows = 0;
    int referenceLength = 0;
    uint16_t referenceLevel = 0;
    // Words after the image that only a drain of the bus collects.
    int trailingWords = 0;

    // --- Faults ---
    // The camera stops after this many bytes of the stream (-1: it sends all).
    int64_t stopAfterBytes = -1;
    // The first k read requests of the stream get nothing (they fail at once).
    int silentReads = 0;
    // Read request k (from 1) of the stream ends with this non-zero status (0: none).
    int badStatusRead = 0;
    uint8_t badStatus = 1;
};

// The camera's image stream, a command model of SimFx2Controller. It decodes every read-out
// request of its family (Vym I2C command 6 with 13 bytes, Zelk parallel command 6 with 16,
// SciCam and SonySci "CMD" opcode 6 with 16, Brivo the register-5 write after a register-2
// write with its read bit 0x80) and records it; a wrong length is a violation. A stream armed
// by the test starts at the next read-out request, or when the trigger model answers 'T'. It
// then answers the parallel-bus read requests with its bytes, as many as each asks beyond what
// is already queued:
// - Brivo: one probe word 0x5A5A, the image, then the reference rows;
// - SonySci: the two lead bytes A5 5A, then the image without its last two bytes (its last
//   pixel at 16 bits), so that the camera sends exactly what its read asks for;
// - the others: the image;
// then the trailing words. Bytes never asked for show in Leftovers, as does a stream armed and
// never started.
//
// Made by the controller, which it must not outlive; its state is guarded by the board's lock
// (every member takes it).
class SimFx2ImageStream
{
public:
    static constexpr int ReadOutCommand = 6;
    static constexpr int BrivoModeRegister = 2;
    static constexpr int BrivoTimeRegister = 5;
    static constexpr int BrivoReadBit = 0x80;
    static constexpr uint16_t ProbeWord = 0x5A5A;
    static constexpr uint16_t TrailingWord = 0xEEEE;

    static uint16_t DefaultPattern(int x, int y)
    {
        return static_cast<uint16_t>((7 * x + 131 * y + 1) & 0xFFFF);
    }
    // The three samples of an oversampled pixel p.
    static void OverSamples(uint16_t p, uint16_t out[3]);

    SimFx2ImageStream(SimFx2Board& board, SimFx2Controller& controller,
                      SimFx2ViolationSink violation);
    SimFx2ImageStream(const SimFx2ImageStream&) = delete;
    SimFx2ImageStream& operator=(const SimFx2ImageStream&) = delete;

    // Builds the stream of spec; it starts at the next read-out request or trigger.
    void Arm(SimFx2ImageSpec spec);
    // The stream last armed, once more (for repeated downloads).
    void Rearm();
    void Disarm();
    bool Armed() const;
    bool Streaming() const;
    // Bytes of the stream (probe, lead, reference and trailing words included).
    size_t Size() const;
    size_t Delivered() const;
    // Read requests the started stream answered (or let fail).
    int Requests() const;

    std::vector<SimFx2ReadOut> ReadOuts() const;
    void ClearReadOuts();

    // --- For the controller and the trigger model (board's lock held) ---
    void Start();
    void OnReadRequest(uint32_t bytes);
    std::vector<std::string> Leftovers() const;

private:
    void OnReadOut(const SimFx2CameraCommand& command);
    void Record(const SimFx2CameraCommand& command, SimFx2ReadOut readOut);
    std::shared_ptr<const std::vector<uint8_t>> Build(const SimFx2ImageSpec& spec) const;
    size_t Limit() const;

    SimFx2Board& board_;
    SimFx2Controller& controller_;
    SimFx2ViolationSink violation_;
    SimFx2ImageSpec spec_;
    std::shared_ptr<const std::vector<uint8_t>> stream_;
    bool armed_ = false;
    bool streaming_ = false;
    size_t position_ = 0;
    int requests_ = 0;
    int brivoMode_ = 0;
    std::vector<SimFx2ReadOut> readOuts_;
};

}   // namespace VexaSim
