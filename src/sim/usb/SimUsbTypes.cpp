/*
 * Turns recorded calls and violations into text, and decides whether a call fits a filter.
 * Negative numbers mean "unset" in both calls and filters, but they are handled differently:
 * Matches takes them as wildcards in the filter, while Describe prints an unset endpoint or
 * request as 0.
 */
#include "sim/usb/SimUsbTypes.h"

#include <cstdio>

namespace VexaSim {

const char* SimCallName(SimCallKind kind)
{
    // With no default label, compilers that check enum switches can warn when a new kind has no
    // name here.
    switch (kind) {
    case SimCallKind::Any: return "any call";
    case SimCallKind::Init: return "libusb_init";
    case SimCallKind::Exit: return "libusb_exit";
    case SimCallKind::SetOption: return "libusb_set_option";
    case SimCallKind::GetVersion: return "libusb_get_version";
    case SimCallKind::GetDeviceList: return "libusb_get_device_list";
    case SimCallKind::FreeDeviceList: return "libusb_free_device_list";
    case SimCallKind::GetDeviceDescriptor: return "libusb_get_device_descriptor";
    case SimCallKind::Open: return "libusb_open";
    case SimCallKind::Close: return "libusb_close";
    case SimCallKind::ResetDevice: return "libusb_reset_device";
    case SimCallKind::RefDevice: return "libusb_ref_device";
    case SimCallKind::UnrefDevice: return "libusb_unref_device";
    case SimCallKind::SetConfiguration: return "libusb_set_configuration";
    case SimCallKind::ClaimInterface: return "libusb_claim_interface";
    case SimCallKind::ReleaseInterface: return "libusb_release_interface";
    case SimCallKind::SetInterfaceAltSetting: return "libusb_set_interface_alt_setting";
    case SimCallKind::ControlTransfer: return "libusb_control_transfer";
    case SimCallKind::BulkTransfer: return "libusb_bulk_transfer";
    case SimCallKind::AllocTransfer: return "libusb_alloc_transfer";
    case SimCallKind::SubmitTransfer: return "libusb_submit_transfer";
    case SimCallKind::CancelTransfer: return "libusb_cancel_transfer";
    case SimCallKind::FreeTransfer: return "libusb_free_transfer";
    case SimCallKind::HotplugRegister: return "libusb_hotplug_register_callback";
    case SimCallKind::HotplugDeregister: return "libusb_hotplug_deregister_callback";
    case SimCallKind::HandleEvents: return "libusb_handle_events_completed";
    }
    // Reached for a value outside the enumerators; callers still get a printable string, which the
    // %s in Describe relies on.
    return "unknown call";
}

std::string SimCall::Describe() const
{
    char text[300];
    // snprintf cuts longer text to fit the buffer and still terminates it. The casts match %llu
    // and %lld, because the type behind a 64-bit integer differs between platforms.
    std::snprintf(text, sizeof text,
                  "#%llu %s(device %d, handle %p, pointer %p, endpoint 0x%02X, request 0x%02X, "
                  "length %d, timeout %u) = %lld, moved %d",
                  static_cast<unsigned long long>(seq), SimCallName(kind), device, handle,
                  pointer, endpoint < 0 ? 0 : endpoint, request < 0 ? 0 : request, length,
                  timeout, static_cast<long long>(result), transferred);
    return text;
}

std::string SimViolation::Describe() const
{
    return "#" + std::to_string(seq) + " " + where + ": " + reason;
}

bool SimCallMatch::Matches(const SimCall& call) const
{
    // Wildcards work one way: a filter for device 0 rejects a call whose device is -1. Endpoint 0
    // and request 0 are real values to match, not unset ones.
    return (kind == SimCallKind::Any || kind == call.kind) &&
           (device < 0 || device == call.device) && (handle == nullptr || handle == call.handle) &&
           (endpoint < 0 || endpoint == call.endpoint) && (request < 0 || request == call.request);
}

int SimHandleState::AltSetting(int interfaceNumber) const
{
    // find rather than operator[], which would insert an entry and can't be used on a const map.
    auto found = claimed.find(interfaceNumber);
    // -1 keeps an unclaimed interface apart from one claimed at alternate setting 0.
    return found == claimed.end() ? -1 : found->second;
}

} // namespace VexaSim
