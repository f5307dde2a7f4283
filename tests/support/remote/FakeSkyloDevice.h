#pragma once

#include <string>

#include "remote/devices/ISkyloDevice.h"

namespace VexaTest {

// A remote device that is open with a given handle, for the parts a remote camera builds over
// its device (options, controls). Nothing reaches a wrapper.
class FakeSkyloDevice : public VexaCore::ISkyloDevice
{
public:
    explicit FakeSkyloDevice(void* handle = nullptr) : handle(handle) {}
    virtual ~FakeSkyloDevice() = default;

    int VID() override { return vid; }
    int PID() override { return pid; }
    bool Open() override { return true; }
    bool Close() override { return true; }
    bool IsOpen() override { return handle != nullptr; }
    bool IsPresent() override { return true; }
    void* GetHandle() override { return handle; }
    const char* DeviceName() override { return name.c_str(); }
    const char* DeviceSerial() override { return serial.c_str(); }

    void* handle;
    int vid = 0;
    int pid = 0;
    std::string name = "Remote camera";
    std::string serial = "R-0001";
};

}   // namespace VexaTest
