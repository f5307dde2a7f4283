#pragma once

#include "VexaExport.h"
#include "device/legacy/IManageabeUSB1Device.h"

namespace VexaCore {

class IUSB1Wrapper;

// One legacy camera at a library index. Name and serial are read through the wrapper when the
// object is made and kept (at most MaxTextLength characters each); Open connects and keeps the
// library's handle until Close. IsPresent is IsOpen: the library tells nothing more.
//
// Borrows the wrapper, which must outlive the device; owned by its lister. No lock.
class VEXA_API USB1Device final : public IManageabeUSB1Device
{
public:
    static constexpr int MaxTextLength = 99;

    USB1Device(int index, IUSB1Wrapper* wrapper);
    ~USB1Device() = default;
    USB1Device(const USB1Device&) = delete;
    USB1Device& operator=(const USB1Device&) = delete;

    bool Open() override;
    bool Close() override;
    bool IsOpen() override;
    bool IsPresent() override;
    void* GetHandle() override { return handle_; }
    const char* DeviceName() override { return name_; }
    const char* DeviceSerial() override { return serial_; }
    void Shutdown() override;
    void SetIndex(int index) override { index_ = index; }

    int Index() const { return index_; }

    // The library's name and serial of the camera at index, as a device keeps them: read into a
    // zeroed buffer of CORVAN_TEXT_BUFFER_SIZE bytes whose last byte is then forced to 0 (so a
    // library that fills the buffer cannot run a reader past it), and cut to MaxTextLength
    // characters. text holds MaxTextLength + 1 characters; it is "" when the library fails.
    static bool ReadName(IUSB1Wrapper* wrapper, int index, char* text);
    static bool ReadSerial(IUSB1Wrapper* wrapper, int index, char* text);

private:
    int index_;
    void* handle_ = nullptr;
    IUSB1Wrapper* wrapper_;
    char name_[MaxTextLength + 1] = {};
    char serial_[MaxTextLength + 1] = {};
};

} // namespace VexaCore
