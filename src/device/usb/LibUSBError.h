#pragma once

#include <cstdint>

#include <libusb.h>

namespace VexaCore {

// The error word of the libusb layer: libusb's own negative codes under names of this layer.
// The layer converts libusb results into bool or passes them on as int; it never stores one, so
// ILibUSB::GetLastError always answers LibUSBErrorSuccess.
enum LibUSBError : int32_t
{
    LibUSBErrorSuccess = LIBUSB_SUCCESS,
    LibUSBErrorIO = LIBUSB_ERROR_IO,
    LibUSBErrorInvalidParam = LIBUSB_ERROR_INVALID_PARAM,
    LibUSBErrorAccess = LIBUSB_ERROR_ACCESS,
    LibUSBErrorNoDevice = LIBUSB_ERROR_NO_DEVICE,
    LibUSBErrorNotFound = LIBUSB_ERROR_NOT_FOUND,
    LibUSBErrorBusy = LIBUSB_ERROR_BUSY,
    LibUSBErrorTimeout = LIBUSB_ERROR_TIMEOUT,
    LibUSBErrorOverflow = LIBUSB_ERROR_OVERFLOW,
    LibUSBErrorPipe = LIBUSB_ERROR_PIPE,
    LibUSBErrorInterrupted = LIBUSB_ERROR_INTERRUPTED,
    LibUSBErrorNoMem = LIBUSB_ERROR_NO_MEM,
    LibUSBErrorNotSupported = LIBUSB_ERROR_NOT_SUPPORTED,
    LibUSBErrorOther = LIBUSB_ERROR_OTHER,
};

} // namespace VexaCore
