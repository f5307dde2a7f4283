/*
 * Holds a simulated device's identity and a log of the output reports it was sent. The identity
 * numbers are fixed at construction and read without the lock; the texts and the log are copied
 * out under it.
 */
#include "sim/hid/SimHidDevice.h"

#include <cstdio>

namespace VexaSim {

SimHidDevice::SimHidDevice(uint16_t vendorId, uint16_t productId, uint16_t release,
                           std::wstring product, std::wstring usbSerial)
    : vendorId_(vendorId),
      productId_(productId),
      release_(release),
      product_(std::move(product)),
      usbSerial_(std::move(usbSerial))
{
}

std::wstring SimHidDevice::Product() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return product_;
}

std::wstring SimHidDevice::UsbSerial() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return usbSerial_;
}

std::string SimHidDevice::HardwareId() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (!hardwareId_.empty())
        return hardwareId_;
    // Four hex digits hold any 16-bit value, so the text is 30 characters and fits with its
    // terminator.
    char text[48];
    std::snprintf(text, sizeof text, "HID\\VID_%04X&PID_%04X&REV_%04X", vendorId_, productId_,
                  release_);
    return text;
}

void SimHidDevice::SetHardwareId(std::string text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    hardwareId_ = std::move(text);
}

std::vector<SimHidReport> SimHidDevice::OnOutputReport(const unsigned char* report, int n,
                                                       std::vector<std::string>*)
{
    // Keep locks mutex_ itself, so an override must not hold that lock when calling it.
    Keep(report, n);
    return {};
}

std::vector<std::vector<unsigned char>> SimHidDevice::Received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void SimHidDevice::Keep(const unsigned char* report, int n)
{
    std::lock_guard<std::mutex> lock(mutex_);
    received_.emplace_back(report, report + n);
}

} // namespace VexaSim
