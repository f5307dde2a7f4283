/*
 * Simulates a camera by combining scripted answers with a small state of its own. Each interface
 * operation defined here goes through the script first, so it is journaled even when the state
 * then makes it fail. The camera operations share CameraCall, which needs a successful Open before
 * it; the register pair adds a map behind it. Flags are atomic and the map has a mutex, so a test
 * can change them while another thread uses the device.
 */
#include "support/flycapture/FakeFlyCaptureDevice.h"

#include <cmath>

namespace VexaTest {

FakeFlyCaptureDevice::FakeFlyCaptureDevice(int serial, CallJournal* journal, std::string label)
    : script_(journal, std::move(label)), serial_(serial), name_("Ostra " + std::to_string(serial))
{}

bool FakeFlyCaptureDevice::Open()
{
    // The script is asked before presence is checked, so an attempt on an absent camera is
    // journaled too. A failed Open leaves the open flag as it was.
    const bool ok = script_.Call("Open").ok && present_.load();
    if (ok)
        open_ = true;
    return ok;
}

bool FakeFlyCaptureDevice::Close()
{
    const bool ok = script_.Call("Close").ok;
    // Closes even when the script answers failure, so a test can see a failed Close on a device
    // that is no longer open.
    open_ = false;
    return ok;
}

bool FakeFlyCaptureDevice::IsOpen()
{
    script_.Call("IsOpen");
    return open_.load();
}

bool FakeFlyCaptureDevice::IsPresent()
{
    script_.Call("IsPresent");
    // Presence and openness are separate: SetPresent(false) does not close an open device, it only
    // makes later Opens fail.
    return present_.load();
}

bool FakeFlyCaptureDevice::Suspend()
{
    script_.Call("Suspend");
    open_ = false;
    return true;
}

bool FakeFlyCaptureDevice::Resume()
{
    // Does not reopen the device; after Suspend the camera operations keep failing until Open is
    // called.
    script_.Call("Resume");
    return true;
}

void FakeFlyCaptureDevice::Shutdown()
{
    script_.Call("Shutdown");
    open_ = false;
}

bool FakeFlyCaptureDevice::CameraCall(const char* op, std::vector<int64_t> ints, int* error)
{
    const FakeAnswer answer = script_.Call(op, std::move(ints));
    // Comes after the script call so the journal shows attempts on a closed device, and before the
    // error is written so the caller's value survives.
    if (!open_.load())
        return false;
    if (error != nullptr)
        *error = static_cast<int>(answer.result);
    return answer.result == 0;
}

bool FakeFlyCaptureDevice::StartCapture(int* error)
{
    return CameraCall("StartCapture", {}, error);
}

bool FakeFlyCaptureDevice::StopCapture(int* error)
{
    return CameraCall("StopCapture", {}, error);
}

bool FakeFlyCaptureDevice::DownloadImage(int* error)
{
    return CameraCall("DownloadImage", {}, error);
}

bool FakeFlyCaptureDevice::SetShutterInfo(bool unused1, bool unused2, float value, int* error)
{
    // The shutter time in thousandths of a millisecond.
    return CameraCall("SetShutterInfo",
                      {unused1, unused2, std::lround(static_cast<double>(value) * 1000.0)}, error);
}

bool FakeFlyCaptureDevice::SetTriggerMode(bool on, unsigned mode, unsigned parameter,
                                          unsigned source, int* error)
{
    return CameraCall("SetTriggerMode", {on, mode, parameter, source}, error);
}

bool FakeFlyCaptureDevice::SetConfigDropFrames(int timeout, bool flag, int* error)
{
    return CameraCall("SetConfigDropFrames", {timeout, flag}, error);
}

bool FakeFlyCaptureDevice::SetExposureModes(int xStart, int yStart, int width, int height, int xBin,
                                            int yBin, int colourType, int* error)
{
    return CameraCall("SetExposureModes", {xStart, yStart, width, height, xBin, yBin, colourType},
                      error);
}

bool FakeFlyCaptureDevice::IsColour()
{
    script_.Call("IsColour");
    // False while closed, whatever SetColour set.
    return open_.load() && colour_.load();
}

bool FakeFlyCaptureDevice::RestoreFromMemoryChannel(unsigned channel, int* error)
{
    return CameraCall("RestoreFromMemoryChannel", {channel}, error);
}

bool FakeFlyCaptureDevice::WriteRegister(unsigned address, unsigned value, bool broadcast,
                                         int* error)
{
    // A failed write is journaled with its value but leaves the stored register unchanged.
    if (!CameraCall("WriteRegister", {address, value, broadcast}, error))
        return false;
    SetRegister(address, value);
    return true;
}

bool FakeFlyCaptureDevice::ReadRegister(unsigned address, unsigned* value, int* error)
{
    // On failure the caller's value is not touched.
    if (!CameraCall("ReadRegister", {address}, error))
        return false;
    if (value != nullptr)
        *value = Register(address);
    return true;
}

VexaCore::IFlyCaptureImage* FakeFlyCaptureDevice::Image()
{
    script_.Call("Image");
    // The same image object each time, open or closed; it belongs to the device and must not be
    // used after it.
    return &image_;
}

unsigned FakeFlyCaptureDevice::Register(unsigned address) const
{
    std::lock_guard<std::mutex> hold(mutex_);
    auto found = registers_.find(address);
    // Looks up with find, so reading an unknown address adds no entry to the map.
    return found == registers_.end() ? 0 : found->second;
}

void FakeFlyCaptureDevice::SetRegister(unsigned address, unsigned value)
{
    // Tests can call this directly to preset a register without a journal entry or an open device.
    std::lock_guard<std::mutex> hold(mutex_);
    registers_[address] = value;
}

}   // namespace VexaTest
