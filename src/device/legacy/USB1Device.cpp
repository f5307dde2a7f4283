/*
 * Wraps one legacy camera: the constructor reads its name and serial by index, Open trades the
 * index for a library handle, and the other calls work on that handle. A null handle means closed.
 */
#include "device/legacy/USB1Device.h"

#include "core/CorvanTypes.h"
#include "core/util/StringHelper.h"
#include "device/legacy/IUSB1Wrapper.h"

namespace VexaCore {

namespace {

using TextEntry = bool (IUSB1Wrapper::*)(int index, char* text);

bool ReadText(IUSB1Wrapper* wrapper, TextEntry entry, int index, char* text)
{
    char buffer[CORVAN_TEXT_BUFFER_SIZE] = {};
    const bool written = (wrapper->*entry)(index, buffer);
    // Ends the text even if the library filled the whole buffer.
    buffer[CORVAN_TEXT_BUFFER_SIZE - 1] = '\0';
    // A failed read stores an empty text, whatever the library left in the buffer.
    StringHelper::Copy(text, written ? buffer : "", USB1Device::MaxTextLength);
    return written;
}

} // namespace

USB1Device::USB1Device(int index, IUSB1Wrapper* wrapper) : index_(index), wrapper_(wrapper)
{
    ReadName(wrapper_, index_, name_);
    ReadSerial(wrapper_, index_, serial_);
}

bool USB1Device::ReadName(IUSB1Wrapper* wrapper, int index, char* text)
{
    return ReadText(wrapper, &IUSB1Wrapper::DeviceName, index, text);
}

bool USB1Device::ReadSerial(IUSB1Wrapper* wrapper, int index, char* text)
{
    return ReadText(wrapper, &IUSB1Wrapper::DeviceSerial, index, text);
}

bool USB1Device::Open()
{
    if (handle_ != nullptr)
        return true;
    handle_ = wrapper_->Connect(index_);
    return handle_ != nullptr;
}

bool USB1Device::Close()
{
    if (handle_ == nullptr)
        return true;
    const bool closed = wrapper_->Disconnect(handle_);
    // Forgotten even when Disconnect fails, so the next Open connects afresh.
    handle_ = nullptr;
    return closed;
}

bool USB1Device::IsOpen()
{
    // Asks the library too, whereas Open looks only at the handle: after a lost connection, Close
    // must come before Open to reconnect.
    return handle_ != nullptr && wrapper_->IsConnected(handle_);
}

bool USB1Device::IsPresent()
{
    return IsOpen();
}

void USB1Device::Shutdown()
{
    Close();
}

} // namespace VexaCore
