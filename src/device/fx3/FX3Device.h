#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "VexaExport.h"
#include "core/threading/VexaLock.h"
#include "core/time/StopWatch.h"
#include "device/fx3/FX3ErrorReports.h"
#include "device/fx3/IFX3Device.h"

namespace VexaCore {

class ILibUSBDevice;

// The FX3 transport over one libusb device. Every request goes through the device's
// ControlTransfer (type 0x40 out, 0xC0 in, value 0, index 0); image data comes from bulk
// endpoint 0x84 straight into the caller's buffer. No retries and no camera state.
//
// Locking: the operations that talk to the bridge hold the recursive device lock for their
// whole run, so the exposure, cooling and facade threads of a camera never interleave their
// exchanges. ReadPixels, CancelRead, ResetFPGA and VendorRequestA1 take no lock: ReadPixels
// must leave the device free for commands and CancelRead while it waits for data.
//
// Borrows the libusb device, which its lister owns and which must outlive this object. Owns the
// receive blocks, the flush area and the error reports (their records go with it).
class VEXA_API FX3Device : public IFX3Device
{
public:
    static constexpr unsigned char ImageEndpoint = 0x84;
    static constexpr uint32_t RequestTimeoutMs = 200;
    static constexpr uint32_t RequestA1TimeoutMs = 100;
    static constexpr uint32_t ImageReadTimeoutMs = 100;
    static constexpr uint32_t FlushReadTimeoutMs = 10;
    static constexpr int NoProgressLimitMs = 3000;
    static constexpr int MaxEmptyReads = 5;
    static constexpr int CommandBufferSize = 10;
    static constexpr int MaxCommandBytes = CommandBufferSize - 2;
    static constexpr int DebugInfoSize = 40;
    static constexpr int DebugBlockSize = 32;
    static constexpr int DebugBufferSize = 4096;
    static constexpr int DebugCountersSize = 16;
    static constexpr int FlushAreaSize = 500000;
    static constexpr int LimitedBulkReadSize = 65536;
    static constexpr uint16_t ExchangeCode = 0x822;

    explicit FX3Device(ILibUSBDevice* device);
    ~FX3Device();
    FX3Device(const FX3Device&) = delete;
    FX3Device& operator=(const FX3Device&) = delete;

    bool SendCommand(uint16_t code) override;
    bool SendCommandBytes(uint16_t code, uint16_t n, const unsigned char* bytes) override;
    bool SendCommand(uint16_t code, uint16_t arg1, uint16_t arg2, uint16_t arg3,
                     uint16_t arg4) override;
    bool SendCommand(uint16_t code, uint16_t arg1, uint16_t arg2, uint16_t arg3) override;
    bool SendCommand(uint16_t code, uint16_t arg1, uint16_t arg2) override;
    bool SendCommand(uint16_t code, uint16_t arg1) override;
    bool SendCommand32(uint16_t code, int32_t value) override;

    bool GetFlag(uint16_t code, bool& flag) override;
    bool GetValueBytes(uint16_t code, uint16_t length, unsigned char* buffer) override;
    bool GetValue(uint16_t code, uint16_t& value1, uint16_t& value2, uint16_t& value3,
                  uint16_t& value4) override;
    bool GetValue(uint16_t code, uint16_t& value1, uint16_t& value2, uint16_t& value3) override;
    bool GetValue(uint16_t code, uint16_t& value1, uint16_t& value2) override;
    bool GetValue(uint16_t code, uint16_t& value1) override;
    bool GetValue32(uint16_t code, uint32_t& value) override;

    bool VendorOut(int request, const unsigned char* data, uint16_t length) override;
    bool VendorIn(int request, unsigned char* buffer, uint16_t length) override;
    bool VendorRequestA1() override;
    bool ResetFPGA() override;
    bool ExchangeValue(uint16_t argument, uint16_t& value) override;

    bool DownloadPixels(int n, uint16_t* buffer, int& received) override;
    bool ReadPixels(int n, uint16_t* buffer) override;
    void CancelRead() override;
    void FlushImageData() override;

    const unsigned char* GetDebugInfo(int& length) override;
    const unsigned char* GetDebugBlock(int& length) override;
    const unsigned char* GetDebugBuffer(int& length) override;
    void GetDebugCounters(uint32_t& counter1, uint32_t& counter2, uint32_t& counter3,
                          uint32_t& counter4) override;
    IFX3ErrorReports* GetErrorReports() override;

private:
    // 0x90 with the first length bytes of the command buffer; lock held by the caller.
    bool SendCommandBuffer(int length);
    // 0x92 with the code, then 0x91 for length bytes into destination; no log.
    bool ReadValue(uint16_t code, unsigned char* destination, uint16_t length);
    // ReadValue into the command buffer, logging a failure.
    bool ReadWords(uint16_t code, int words);
    uint16_t Word(int index) const;
    bool Request(unsigned char type, int request, unsigned char* data, uint16_t length,
                 uint32_t timeoutMs);
    // Bytes to ask of one bulk read with bytesLeft still to come.
    static int ChunkFor(int bytesLeft);

    ILibUSBDevice* device_;
    std::atomic<bool> keepReading_{false};
    int64_t counterFrequency_;
    int64_t lastProgress_;
    StopWatch downloadWatch_;
    VexaLock lock_;
    unsigned char command_[CommandBufferSize] = {};
    // The three text-like blocks carry one extra byte that is always 0, so that a caller that
    // logs one with "%s" stops inside the block even when the firmware filled every byte.
    unsigned char debugInfo_[DebugInfoSize + 1] = {};
    unsigned char debugBlock_[DebugBlockSize + 1] = {};
    unsigned char debugBuffer_[DebugBufferSize + 1] = {};
    unsigned char debugCounters_[DebugCountersSize] = {};
    std::unique_ptr<unsigned char[]> flushArea_;
    FX3ErrorReports reports_;

    // Windows 7 limited single bulk reads to 64 KiB. Linux has no such version rule (the
    // process-wide bulk-read limit bounds reads instead), so every constructor writes false.
    static std::atomic<bool> limitedBulkReads_;
};

} // namespace VexaCore
