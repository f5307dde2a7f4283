#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/usb/SimFx2Answer.h"

namespace VexaSim {

class SimFx2Board;
class SimFx2Controller;
struct SimFx2CameraCommand;

// The electronically controlled lens on a Zelk camera's mount, a command model of
// SimFx2Controller. The camera tunnels each lens exchange through camera command 0x85 on the
// parallel bus: sixteen data bytes, the lens request L0..L7 at the even places and 0 at the
// odd ones; the reply has sixteen bytes, the answer A0..A7 at the even places and 0x5A at the
// odd ones. A0 echoes L0.
//
// The lens keeps a raw 16-bit focus position, the raw positions of its two end stops and its
// aperture limits. By L0:
// - 0x05, 0x06: drive the focus to that end stop; 0x90 then answers A2 = 0x10 (drive done),
//   or 0x00 while a status fault lasts (and before any drive);
// - 0xC0: A1 A2 = the position, high byte first; 0x44: the position moves by the step L1 L2
//   (high byte first), modulo 2^16;
// - 0xB0: A2 = limit two (the fully open aperture), A3 = limit one, with A1 = 0x88 (still
//   measuring) for the first k requests;
// - 0x13 with L1 = 0x80: aperture fully open; 0x07 with L1 = 0x13: the aperture moves by the
//   signed step L2 (a move beyond the limits is a violation);
// - the ready probe (L0 = 0, L2 = 0x0A): A3 = 0xAA from probe k on (counted from 1), or never.
// Any other request, or data with a non-zero odd byte or of another length, is a violation and
// gets no reply. Every exchange is recorded; the reply of a chosen exchange can fail (no reply
// comes, so the camera's read fails).
//
// Made by the controller for Zelk, which it must not outlive; its state is guarded by the
// board's lock (the accessors take it).
class SimZelkLens
{
public:
    static constexpr int Command = 0x85;
    static constexpr int DataBytes = 16;
    static constexpr uint8_t OddFiller = 0x5A;

    using Bytes = std::array<uint8_t, 8>;

    struct Exchange
    {
        Bytes request{};
        Bytes answer{};
        bool failed = false;   // the reply did not come
    };

    SimZelkLens(SimFx2Board& board, SimFx2Controller& controller, SimFx2ViolationSink violation);
    SimZelkLens(const SimZelkLens&) = delete;
    SimZelkLens& operator=(const SimZelkLens&) = delete;

    // --- The lens (raw 16-bit positions) ---
    void SetPosition(uint16_t position);
    uint16_t Position() const;
    // The positions the focus reaches at the 0x05 and at the 0x06 end stop.
    void SetEndStops(uint16_t first, uint16_t other);
    void SetApertureLimits(int limitOne, int limitTwo);
    int Aperture() const;

    // --- Scripts ---
    // The first k aperture-limit requests answer 0x88.
    void AnswerBusy(int k);
    // The ready probe answers ready from probe k on (1 = the first); 0 or less: never.
    void ReadyFromProbe(int k);
    // The next k status requests after a drive answer 0x00.
    void FailDriveStatus(int k);
    // The reply of the n-th exchange from now (1 = the next) does not come.
    void FailReply(int n);

    std::vector<Exchange> Exchanges() const;
    int Probes() const;
    void ClearExchanges();

private:
    std::vector<uint8_t> Take(const SimFx2CameraCommand& command);
    bool Answer(const Bytes& request, Bytes& answer);

    SimFx2Board& board_;
    SimFx2ViolationSink violation_;
    uint16_t position_ = 0;
    uint16_t firstStop_ = 0x0100;
    uint16_t otherStop_ = 0x2000;
    int limitOne_ = 0x58;
    int limitTwo_ = 0x10;
    int aperture_ = 0x10;
    bool drove_ = false;
    int busy_ = 0;
    int readyFrom_ = 1;
    int statusFaults_ = 0;
    int failReplyIn_ = 0;
    int probes_ = 0;
    std::vector<Exchange> exchanges_;
};

}   // namespace VexaSim
