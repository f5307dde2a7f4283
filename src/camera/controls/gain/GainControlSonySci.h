#pragma once

#include <array>

#include "VexaExport.h"
#include "camera/controls/gain/IGainControl.h"

namespace VexaCore {

class ICameraIO;
class ISciCamDevice;

// The gain and offset of the SonySci family, kept in the camera's 16-byte gain block: opcode
// 0x8D answers it on the "CMD" channel and opcode 0x8C writes it back (two zero bytes, then the
// block). Bytes 0-1 and 8-9 are the marker 0x0058 (a first byte of 1 means the camera has not
// answered yet); bytes 4-7 hold the normal gain (0 to 63) and offset code, bytes 12-15 the
// preview ones, all big-endian; the other bytes are written back as read.
//
// Offsets run from 1 to 512: o is stored as o - 257 when o >= 257, else as 512 - o; a code c
// reads back as c + 257 when c <= 255, else as 512 - c.
//
// GetGain asks until the camera has answered (at most 100 times; the 101st request answers 4).
// SetGain asks until two valid blocks in a row are equal (the previous one being the last valid
// block, so an invalid answer neither pairs nor resets it), 10 ms after each request, at most
// 100 times (then 4), and writes that block back with the new values. Each request has its
// answer's first byte preset to 1, so a failed transfer never reads as an answer.
//
// Locks: the camera's cooler and wheel poll the same channel under the camera I/O lock, and
// the bridge keeps no lock between a command and its answer, so each 0x8D request and the 0x8C
// write is one task through ICameraIO::PerformTask; the 10 ms pauses run outside the lock. The
// control holds no state of its own. The I/O lock and the channel are borrowed from the camera,
// which owns this control and outlives it.
class VEXA_API GainControlSonySci : public IGainControl
{
public:
    static constexpr int ReadOpcode = 0x8D;
    static constexpr int WriteOpcode = 0x8C;
    static constexpr int BlockBytes = 16;
    static constexpr int Marker = 0x0058;
    static constexpr int MaxGain = 63;
    static constexpr int MinOffset = 1;
    static constexpr int MaxOffset = 512;
    static constexpr int ReadTries = 100;
    static constexpr int SetTries = 100;
    static constexpr int SetPauseMs = 10;

    using Block = std::array<unsigned char, BlockBytes>;

    GainControlSonySci(ICameraIO* io, ISciCamDevice* channel);

    int GetGain(bool preview, int* gain, int* offset) override;
    int SetGain(bool preview, int gain, int offset) override;

    // The offset code of an offset from 1 to 512, and the offset of a 16-bit code.
    static int EncodeOffset(int offset);
    static int DecodeOffset(int code);

private:
    // One 0x8D request into block, under the I/O lock; the first byte is preset to 1.
    void Request(Block* block);
    bool DoRequest(Block* block);
    bool DoWrite(const Block& block);
    static bool IsValid(const Block& block);

    ICameraIO* io_;
    ISciCamDevice* channel_;
};

}   // namespace VexaCore
