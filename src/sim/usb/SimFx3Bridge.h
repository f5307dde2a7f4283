#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/usb/SimUsbPersonalityBase.h"

namespace VexaSim {

class SimFx3Camera;

// An FX3-bridge camera on the simulated bus, from its boot loader to its running firmware.
//
// Without firmware (the default) it is the chip's boot loader: the firmware probe (vendor IN
// request 0x22, 40 bytes) stalls or, by option, answers fewer than 40 bytes; vendor OUT request
// 0xA1 is accepted and recorded; vendor OUT request 0xA0 with 1 to 4,096 bytes stores them at
// (index << 16) | value, where the whole run must lie in one memory region of the boot loader
// (0x00000000 + 0x10000, 0x10000000 + 0x2000, 0x40000000 + 0x80000, 0xE0000000 + 0x40000,
// 0xF0000000 + 0x8000; anything else stalls and is a violation); 0xA0 without data is the jump.
// A jump into loaded memory answers 0 (or, by option, a code, as a device that drops at once)
// and the device leaves the bus; a jump anywhere else is a violation and nothing happens.
//
// The booted device comes back later, never inside the call that made it leave, as a new
// arrival (new device pointers, arrived events) with its firmware running and its post-boot
// identity: by default the boot loader identity 0x04B4:0x00F3 returns as the maker's blank FX3
// camera (VexaUSBVendorID:0xDFC0) and any other identity returns unchanged. When it returns is
// the test's choice (ReturnOn...); by default 200 ms after the jump, for the example host.
//
// With firmware running, the probe answers exactly 40 bytes; other control requests stall and
// bulk transfers wait out their time limit. Configuration 1, interface 0.
//
// With a post-boot camera (SetPostBootCamera), the booted device returns as that camera: it
// takes the camera's identity, attaches the camera to its link, and from then on hands every
// control and bulk request to the camera, which answers the firmware probe itself.
class SimFx3Bridge : public SimUsbPersonalityBase
{
public:
    static constexpr uint16_t BootLoaderVendorID = 0x04B4;
    static constexpr uint16_t BootLoaderProductID = 0x00F3;
    static constexpr int DefaultReturnDelayMs = 200;

    struct Run
    {
        uint32_t address;
        std::vector<uint8_t> data;
        unsigned int timeout;
    };

    SimFx3Bridge(uint16_t vendorID, uint16_t productID, bool firmwareRunning = false);
    // Cancels a pending delayed return and waits for its thread.
    ~SimFx3Bridge() override;

    // --- Boot loader options ---
    // The probe's answer without firmware: a libusb code (default LIBUSB_ERROR_PIPE, a stall)
    // or, from 0 to 39, that many bytes.
    void SetProbeWithoutFirmware(int answer);
    // The jump's answer: 0 (default), or a code such as LIBUSB_ERROR_NO_DEVICE or
    // LIBUSB_ERROR_PIPE; the device leaves either way.
    void SetJumpAnswer(int answer);
    void SetPostBootIdentity(uint16_t vendorID, uint16_t productID);
    // The camera the booted device becomes (replaces a post-boot identity).
    void SetPostBootCamera(std::shared_ptr<SimFx3Camera> camera);

    // --- When a booted device returns (each replaces the previous choice) ---
    // When the test calls Return().
    void ReturnOnRelease();
    // At the entry of the nth bus call (counted from the jump, 1 = the first) that matches,
    // on the calling thread; then, still in that call's entry, calls then (if given). Takes the
    // bus's call hook (once the device is on a bus).
    void ReturnAtCall(const SimCallMatch& match, int nth, std::function<void()> then = nullptr);
    // At the entry of the listing (libusb_get_device_list) that follows n listings after the
    // jump, so that it is the first to find it. Takes the bus's call hook.
    void ReturnAfterListings(int n);
    // ms milliseconds after the jump, on a thread of its own.
    void ReturnAfterMs(int ms);
    void NeverReturn();
    // Brings a device that has jumped and left back now (with any choice).
    void Return();
    // Stops a pending delayed return and waits for its thread.
    void CancelReturn();

    // --- What happened ---
    std::vector<Run> Runs() const;
    int BeforeLoadRequests() const;
    int ProbeRequests() const;
    // Entry addresses of the jumps into loaded memory.
    std::vector<uint32_t> Jumps() const;
    // The byte loaded at address, or -1.
    int MemoryAt(uint32_t address) const;
    size_t BytesLoaded() const;
    bool FirmwareRunning() const;
    // The device jumped and has not come back yet.
    bool AwaitingReturn() const;
    int Returns() const;

    void Attach(SimDeviceLink* link) override;
    // The returned post-boot camera's own, once it has returned.
    libusb_device_descriptor Descriptor() override;
    SimUsbLayout Layout() override;
    int Control(SimControlRequest& request) override;
    SimBulkResult Bulk(SimBulkRequest& request) override;

private:
    enum class ReturnMode
    {
        OnRelease,
        AtCall,
        AfterListings,
        AfterMs,
        Never,
    };
    struct Region
    {
        uint32_t base;
        uint32_t size;
        std::vector<int16_t> cells;
    };

    int BootLoaderControl(SimControlRequest& request);
    int Load(SimControlRequest& request, uint32_t address);
    int Jump(uint32_t address);
    Region* RegionOf(uint32_t address, uint32_t length);
    const Region* RegionOf(uint32_t address) const;
    void InstallHook();
    std::shared_ptr<SimFx3Camera> ReturnedCamera() const;
    void StartReturnThread(int ms);
    void ComeBack();

    mutable std::mutex mutex_;
    std::condition_variable cancel_;
    bool firmwareRunning_;
    int probeWithoutFirmware_ = LIBUSB_ERROR_PIPE;
    int jumpAnswer_ = 0;
    bool postBootSet_ = false;
    uint16_t postBootVendorID_ = 0;
    uint16_t postBootProductID_ = 0;
    std::shared_ptr<SimFx3Camera> postBootCamera_;
    // Set once the device has returned as the post-boot camera; never cleared.
    std::shared_ptr<SimFx3Camera> camera_;
    uint16_t vendorID_;
    uint16_t productID_;

    ReturnMode returnMode_ = ReturnMode::AfterMs;
    SimCallMatch returnMatch_;
    int returnCount_ = 0;
    int returnDelayMs_ = DefaultReturnDelayMs;
    std::function<void()> returnThen_;
    int matchedSinceJump_ = 0;
    bool awaitingReturn_ = false;
    bool cancelled_ = false;
    std::mutex threadMutex_;  // guards returnThread_; taken before mutex_, never inside it
    std::thread returnThread_;

    std::vector<Region> memory_;
    std::vector<Run> runs_;
    int beforeLoad_ = 0;
    int probes_ = 0;
    std::vector<uint32_t> jumps_;
    int returns_ = 0;
};

} // namespace VexaSim
