#pragma once

#include <chrono>

#include <libusb.h>

#include "sim/usb/SimUsbTypes.h"

// Small helpers shared by the files that implement SimUsbBus (one file per concern: devices and
// settings, trace and teardown checks, handles, transfers, hot-plug). Not part of the
// simulator's interface.
namespace VexaSim::BusDetail {

using Clock = std::chrono::steady_clock;

inline Clock::time_point After(int ms)
{
    return Clock::now() + std::chrono::milliseconds(ms);
}

inline SimCall MakeCall(SimCallKind kind)
{
    SimCall call;
    call.kind = kind;
    return call;
}

inline libusb_transfer_status StatusOf(int code)
{
    switch (code) {
    case LIBUSB_SUCCESS: return LIBUSB_TRANSFER_COMPLETED;
    case LIBUSB_ERROR_TIMEOUT: return LIBUSB_TRANSFER_TIMED_OUT;
    case LIBUSB_ERROR_PIPE: return LIBUSB_TRANSFER_STALL;
    case LIBUSB_ERROR_NO_DEVICE: return LIBUSB_TRANSFER_NO_DEVICE;
    case LIBUSB_ERROR_OVERFLOW: return LIBUSB_TRANSFER_OVERFLOW;
    default: return LIBUSB_TRANSFER_ERROR;
    }
}

inline bool MatchesID(int wanted, int actual)
{
    return wanted == LIBUSB_HOTPLUG_MATCH_ANY || wanted == actual;
}

} // namespace VexaSim::BusDetail
