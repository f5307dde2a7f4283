#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "device/fx3/IFX3ErrorReports.h"

namespace VexaCore {

// The transport of an FX3-bridge camera: 16-bit commands and values over vendor control
// requests, raw vendor requests, and image reads from bulk endpoint 0x84.
//
// A command is a 16-bit code followed by up to four 16-bit arguments (or raw bytes, or one
// 32-bit value); a value is read by naming its code and then fetching its words. Every field
// is little-endian. Nothing is retried at this level.
//
// The camera that made the device owns it and deletes it as its concrete type after its threads
// have stopped; parts borrow it. It is never deleted through this interface.
class VEXA_API IFX3Device
{
public:
    // --- Commands (request 0x90) ---
    virtual bool SendCommand(uint16_t code) = 0;
    // The code followed by n raw bytes; n is at most 8.
    virtual bool SendCommandBytes(uint16_t code, uint16_t n, const unsigned char* bytes) = 0;
    virtual bool SendCommand(uint16_t code, uint16_t arg1, uint16_t arg2, uint16_t arg3,
                             uint16_t arg4) = 0;
    virtual bool SendCommand(uint16_t code, uint16_t arg1, uint16_t arg2, uint16_t arg3) = 0;
    virtual bool SendCommand(uint16_t code, uint16_t arg1, uint16_t arg2) = 0;
    // The register write used throughout: value code becomes arg1.
    virtual bool SendCommand(uint16_t code, uint16_t arg1) = 0;
    virtual bool SendCommand32(uint16_t code, int32_t value) = 0;

    // --- Values (select with 0x92, answer with 0x91) ---
    // flag is true when the word is 1; false also when the read fails.
    virtual bool GetFlag(uint16_t code, bool& flag) = 0;
    virtual bool GetValueBytes(uint16_t code, uint16_t length, unsigned char* buffer) = 0;
    virtual bool GetValue(uint16_t code, uint16_t& value1, uint16_t& value2, uint16_t& value3,
                          uint16_t& value4) = 0;
    virtual bool GetValue(uint16_t code, uint16_t& value1, uint16_t& value2,
                          uint16_t& value3) = 0;
    virtual bool GetValue(uint16_t code, uint16_t& value1, uint16_t& value2) = 0;
    virtual bool GetValue(uint16_t code, uint16_t& value1) = 0;
    virtual bool GetValue32(uint16_t code, uint32_t& value) = 0;

    // --- Raw vendor requests; only the low 8 bits of request are sent ---
    virtual bool VendorOut(int request, const unsigned char* data, uint16_t length) = 0;
    virtual bool VendorIn(int request, unsigned char* buffer, uint16_t length) = 0;
    // Request 0xA1 without data; its outcome is not examined.
    virtual bool VendorRequestA1() = 0;
    virtual bool ResetFPGA() = 0;
    // Sends the argument as value 0x822, then reads value 0x822 back.
    virtual bool ExchangeValue(uint16_t argument, uint16_t& value) = 0;

    // --- Image data (bulk endpoint 0x84) ---
    // Reads n pixels, ending early when the stream stalls; always true, received tells how
    // many pixels arrived.
    virtual bool DownloadPixels(int n, uint16_t* buffer, int& received) = 0;
    // Reads n pixels until all have arrived (true) or CancelRead stops it (false). Takes no
    // device lock, so that other threads can command the camera meanwhile.
    virtual bool ReadPixels(int n, uint16_t* buffer) = 0;
    virtual void CancelRead() = 0;
    // Drains stale image data.
    virtual void FlushImageData() = 0;

    // --- Firmware diagnostics; the blocks stay valid until the next call of the same getter ---
    virtual const unsigned char* GetDebugInfo(int& length) = 0;
    virtual const unsigned char* GetDebugBlock(int& length) = 0;
    virtual const unsigned char* GetDebugBuffer(int& length) = 0;
    virtual void GetDebugCounters(uint32_t& counter1, uint32_t& counter2, uint32_t& counter3,
                                  uint32_t& counter4) = 0;
    virtual IFX3ErrorReports* GetErrorReports() = 0;

protected:
    ~IFX3Device() = default;
};

} // namespace VexaCore
