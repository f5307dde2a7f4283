#pragma once

#include "VexaExport.h"
#include "core/threading/VexaLock.h"
#include "device/fx2/ICommandDevice.h"

namespace VexaCore {

class ICommandSender;
class IDeviceReader;

// An FX2 camera's command unit over its sender and reader (both borrowed). Every operation
// holds the recursive lock from its send to the end of its read, so the frames and answers of
// different callers never interleave. It lives as long as the camera, which takes its I/O lock
// (if any) before this one. Failures are reported only through the results.
class VEXA_API CommandDevice : public ICommandDevice
{
public:
    static constexpr int MaxPollBytes = 4;

    CommandDevice(ICommandSender* sender, IDeviceReader* reader);
    CommandDevice(const CommandDevice&) = delete;
    CommandDevice& operator=(const CommandDevice&) = delete;

    bool SendCommandRead(int command, unsigned char* buffer, int n, int waitMs) override;
    bool SendCommand(int command) override;
    bool SendCommandByte(int command, int byte) override;
    bool SendCommandWordRead(int command, int word, unsigned char* buffer, int n,
                             int waitMs) override;
    bool SendCommandWord(int command, int word) override;
    bool SendCommandWordSwap(int command, int word) override;
    bool SendCommandInt(int command, int value) override;
    bool SendCommandRawRead(int command, const unsigned char* raw, unsigned char* buffer, int n,
                            int waitMs) override;
    bool SendCommandRaw(int command, const unsigned char* raw) override;
    bool SendCommandBuffer() override;
    bool SendSerialExchange(int address, const unsigned char* exchange) override;
    bool SendCommandReadWord(int command, int* out, int waitMs) override;
    bool SendCommandReadTwoWords(int command, int* out1, int* out2, int waitMs) override;
    bool SendCommandRead(int command, char* buffer, int n, int waitMs) override;
    bool ReadResponse(unsigned char* buffer, int n) override;
    bool SendCommandBytePoll(int command, int byte, uint32_t expected, int tries, int n,
                             int waitMs) override;
    bool SendCommandReadUSB(int command, unsigned char* buffer, int n, int* countRead,
                            int waitMs) override;

private:
    // The pause between a command and its answer; -1 (any negative) is none.
    static void Wait(int waitMs);
    // Reads n bytes; true when all n came.
    bool ReadAll(unsigned char* buffer, int n);
    // A 16-bit little-endian answer into out.
    bool ReadWordInto(int* out);

    VexaLock lock_;
    ICommandSender* sender_;
    IDeviceReader* reader_;
    unsigned char word_[2] = {};
};

} // namespace VexaCore
