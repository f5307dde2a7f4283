#pragma once

#include <array>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "device/fx3/IFX3Device.h"
#include "support/devices/FakeFX3ErrorReports.h"
#include "support/devices/FakeScript.h"

namespace VexaTest {

// An FX3 device for the parts above it (FX3 cameras, the FX3 exposure thread, the EEPROM and
// the FPGA set-up). Every operation is journaled under its interface name with its numbers in
// argument order (a value getter with its code, GetValueBytes also with its length); vendor
// requests and raw commands also with their bytes. Script answers are
// keyed by the operation's name, vendor requests by "VendorOut:<request>" and
// "VendorIn:<request>" (request's low 8 bits, in decimal).
//
// - Values: a store from code to bytes. A code never set reads zeros; SendCommand(code, arg1)
//   and SendCommand32 store their argument little-endian under code (SetStoreCommands(false)
//   stops that); FailValue(code, k) fails the next k reads of code. Getters write their
//   outputs only when they succeed, except GetFlag, which answers false then.
// - VendorIn copies its reply (n zeros when empty) and answers whether all length bytes came.
// - Debug blocks of 40, 32 and 4,096 bytes, each with one extra zero byte as FX3Device keeps
//   them, and four counters, all set by the test.
// - DownloadPixels copies up to n pixels of the test's frame and always answers true.
//   ReadPixels waits while the reads are held or the frame is shorter than n, and answers false
//   when CancelRead (from any thread) ends the wait; a cancel before a read does not count, as
//   with FX3Device.
// - ExchangeValue echoes its argument and answers true.
// - GetErrorReports answers a FakeFX3ErrorReports whose Print is journaled as "<label>.Print".
//
// Owned by the test as its concrete type (IFX3Device is never deleted through the interface).
class FakeFX3Device : public VexaCore::IFX3Device
{
public:
    static constexpr int DebugInfoSize = 40;
    static constexpr int DebugBlockSize = 32;
    static constexpr int DebugBufferSize = 4096;

    explicit FakeFX3Device(CallJournal* journal = nullptr, std::string label = "FX3");
    ~FakeFX3Device() = default;
    FakeFX3Device(const FakeFX3Device&) = delete;
    FakeFX3Device& operator=(const FakeFX3Device&) = delete;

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
    VexaCore::IFX3ErrorReports* GetErrorReports() override;

    // --- Values
    void SetValue(uint16_t code, const std::vector<uint16_t>& words);
    void SetValueBytes(uint16_t code, WireBytes bytes);
    // The stored bytes of code (none when never set).
    WireBytes ValueBytes(uint16_t code) const;
    void SetStoreCommands(bool on);
    void FailValue(uint16_t code, int k = 1);

    // --- Vendor requests
    void PushVendorIn(int request, WireBytes reply, bool ok = true);
    void PushVendorOut(int request, bool ok);

    // --- Debug data (bytes past a block's size are dropped)
    void SetDebugInfo(const WireBytes& bytes);
    void SetDebugBlock(const WireBytes& bytes);
    void SetDebugBuffer(const WireBytes& bytes);
    void SetDebugCounters(uint32_t counter1, uint32_t counter2, uint32_t counter3,
                          uint32_t counter4);

    // --- Image data
    void SetFrame(std::vector<uint16_t> pixels);
    // While held, ReadPixels waits (until released or cancelled).
    void HoldReads(bool hold);
    // True once a ReadPixels waits; false after timeoutMs without.
    bool WaitUntilReading(int timeoutMs);

    FakeFX3ErrorReports& ErrorReports() { return reports_; }
    FakeScript& Script() { return script_; }

private:
    static std::string VendorKey(const char* op, int request);
    // A read of bytes bytes of the code in ints[0] (journaled with ints): the script's
    // verdict, then FailValue, then the store (zeros past what is stored).
    bool ReadValue(const char* op, std::vector<int64_t> ints, int bytes, WireBytes& out);
    void Store(uint16_t code, WireBytes bytes);
    bool GetWords(const char* op, uint16_t code, int n, uint16_t* words);

    FakeScript script_;
    FakeFX3ErrorReports reports_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<uint16_t, WireBytes> values_;
    std::map<uint16_t, int> failValues_;
    bool storeCommands_ = true;
    std::vector<uint16_t> frame_;
    bool held_ = false;
    bool cancelled_ = false;
    int waitingReads_ = 0;

    std::array<unsigned char, DebugInfoSize + 1> debugInfo_{};
    std::array<unsigned char, DebugBlockSize + 1> debugBlock_{};
    std::array<unsigned char, DebugBufferSize + 1> debugBuffer_{};
    std::array<uint32_t, 4> counters_{};
};

}   // namespace VexaTest
