#pragma once

#include <string>

#include "device/legacy/IUSB1Device.h"

namespace VexaTest {

// A legacy device that is open with a given handle, for the camera built over it. Nothing
// reaches a wrapper.
class FakeUSB1Device : public VexaCore::IUSB1Device
{
public:
    explicit FakeUSB1Device(void* handle = nullptr) : handle(handle) {}
    virtual ~FakeUSB1Device() = default;

    bool Open() override { return true; }
    bool Close() override { return true; }
    bool IsOpen() override { return handle != nullptr; }
    bool IsPresent() override { return true; }
    void* GetHandle() override { return handle; }
    const char* DeviceName() override { return name.c_str(); }
    const char* DeviceSerial() override { return serial.c_str(); }

    void* handle;
    std::string name = "Legacy camera";
    std::string serial = "L-0001";
};

}   // namespace VexaTest
