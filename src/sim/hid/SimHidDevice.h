#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace VexaSim {

// One input report a device sends in answer to an output report. A late report reaches the
// host only after the host's next read has timed out (a device that answers too slowly).
struct SimHidReport
{
    std::vector<unsigned char> bytes;   // report ID at byte 0
    bool late = false;
};

// A simulated HID device: its identity and what it does with output reports. This plain form
// answers nothing and keeps every output report; SimHidWheel speaks the wheel's protocol.
// Thread-safe; SimHidPlatform calls it with its own lock held, so it must not call back.
class SimHidDevice
{
public:
    SimHidDevice(uint16_t vendorId, uint16_t productId, uint16_t release, std::wstring product,
                 std::wstring usbSerial);
    virtual ~SimHidDevice() = default;
    SimHidDevice(const SimHidDevice&) = delete;
    SimHidDevice& operator=(const SimHidDevice&) = delete;

    uint16_t VendorId() const { return vendorId_; }
    uint16_t ProductId() const { return productId_; }
    uint16_t Release() const { return release_; }
    std::wstring Product() const;
    std::wstring UsbSerial() const;
    // The hardware-ID text the platform lists: the real layer's form unless one was set.
    std::string HardwareId() const;
    void SetHardwareId(std::string text);

    // Handles one output report (n bytes); answers the input reports to queue on every open
    // handle of the device. Protocol errors go to violations.
    virtual std::vector<SimHidReport> OnOutputReport(const unsigned char* report, int n,
                                                     std::vector<std::string>* violations);
    // One step of real time (a turning wheel moves on); nothing for a plain device.
    virtual void Step() {}

    // Every output report the device received, in order.
    std::vector<std::vector<unsigned char>> Received() const;

protected:
    void Keep(const unsigned char* report, int n);

    mutable std::mutex mutex_;

private:
    uint16_t vendorId_;
    uint16_t productId_;
    uint16_t release_;
    std::wstring product_;
    std::wstring usbSerial_;
    std::string hardwareId_;
    std::vector<std::vector<unsigned char>> received_;
};

} // namespace VexaSim
