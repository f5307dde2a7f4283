#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore {

// The locked unit of an FX2 camera's command traffic: a send, an optional wait and a read, held
// together so that frames and answers of different callers never interleave. waitMs is the
// pause between a command and its answer, -1 for none. Reads answer true when all n bytes came.
class VEXA_API ICommandDevice
{
public:
    virtual ~ICommandDevice() = default;

    virtual bool SendCommandRead(int command, unsigned char* buffer, int n, int waitMs) = 0;
    virtual bool SendCommand(int command) = 0;
    virtual bool SendCommandByte(int command, int byte) = 0;
    virtual bool SendCommandWordRead(int command, int word, unsigned char* buffer, int n,
                                     int waitMs) = 0;
    virtual bool SendCommandWord(int command, int word) = 0;
    virtual bool SendCommandWordSwap(int command, int word) = 0;
    virtual bool SendCommandInt(int command, int value) = 0;
    // Waits and reads only when the send succeeded.
    virtual bool SendCommandRawRead(int command, const unsigned char* raw, unsigned char* buffer,
                                    int n, int waitMs) = 0;
    virtual bool SendCommandRaw(int command, const unsigned char* raw) = 0;
    virtual bool SendCommandBuffer() = 0;
    virtual bool SendSerialExchange(int address, const unsigned char* exchange) = 0;
    // A 16-bit little-endian answer.
    virtual bool SendCommandReadWord(int command, int* out, int waitMs) = 0;
    // Two 16-bit answers, each after its own wait; the second is read only when the first came.
    virtual bool SendCommandReadTwoWords(int command, int* out1, int* out2, int waitMs) = 0;
    // The byte-buffer form of the first SendCommandRead, for callers holding text buffers.
    virtual bool SendCommandRead(int command, char* buffer, int n, int waitMs) = 0;
    // Reads an answer without sending.
    virtual bool ReadResponse(unsigned char* buffer, int n) = 0;
    // Sends once, then reads n (at most 4) bytes up to tries times until their little-endian
    // value equals expected, waiting waitMs after each miss.
    virtual bool SendCommandBytePoll(int command, int byte, uint32_t expected, int tries, int n,
                                     int waitMs) = 0;
    // The reader's own result and count.
    virtual bool SendCommandReadUSB(int command, unsigned char* buffer, int n, int* countRead,
                                    int waitMs) = 0;
};

} // namespace VexaCore
