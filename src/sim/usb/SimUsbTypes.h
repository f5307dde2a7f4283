#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <libusb.h>

namespace VexaSim {

// The libusb functions the simulated bus answers.
enum class SimCallKind
{
    Any,
    Init,
    Exit,
    SetOption,
    GetVersion,
    GetDeviceList,
    FreeDeviceList,
    GetDeviceDescriptor,
    Open,
    Close,
    ResetDevice,
    RefDevice,
    UnrefDevice,
    SetConfiguration,
    ClaimInterface,
    ReleaseInterface,
    SetInterfaceAltSetting,
    ControlTransfer,
    BulkTransfer,
    AllocTransfer,
    SubmitTransfer,
    CancelTransfer,
    FreeTransfer,
    HotplugRegister,
    HotplugDeregister,
    HandleEvents,
};

// libusb's name of the function ("libusb_open", ...).
const char* SimCallName(SimCallKind kind);

// One call as the bus saw it. Sequence numbers come from one bus-wide counter, taken when the
// call entered and when it ended (0 while it runs).
struct SimCall
{
    uint64_t seq = 0;
    uint64_t endSeq = 0;
    SimCallKind kind = SimCallKind::Any;
    int device = -1;                    // bus device id, when the call concerns one
    const void* context = nullptr;
    const void* handle = nullptr;
    const void* pointer = nullptr;      // device pointer, list or transfer
    int endpoint = -1;
    int requestType = -1;
    int request = -1;
    int value = -1;
    int index = -1;
    int length = 0;
    unsigned int timeout = 0;
    int64_t result = 0;
    int transferred = 0;

    std::string Describe() const;
};

// A broken rule: by the code under test (a strict check of the bus, a protocol error seen by a
// device) or left over at teardown.
struct SimViolation
{
    uint64_t seq = 0;       // the bus sequence number when it was found
    std::string where;      // the call or the device that saw it
    std::string reason;

    std::string Describe() const;
};

// Which calls a fault or a gate applies to; unset fields match anything.
struct SimCallMatch
{
    SimCallKind kind = SimCallKind::Any;
    int device = -1;
    const void* handle = nullptr;
    int endpoint = -1;
    int request = -1;

    bool Matches(const SimCall& call) const;
};

// A fault the bus injects into matching calls. After `skip` matching calls pass, the next
// `times` matching calls (-1: all) fail:
// - with moved < 0: at once with code, moving nothing; with waitForTimeout a transfer first
//   waits out its own time limit (a device that never answers);
// - with moved >= 0 (transfers): the device sees at most `moved` bytes, then the call ends with
//   code (0: a short transfer; LIBUSB_ERROR_TIMEOUT: a partial time-out);
// - with unplug: the device leaves after those bytes and the call ends with
//   LIBUSB_ERROR_NO_DEVICE.
// For Init, GetDeviceList, GetDeviceDescriptor, Open and HotplugRegister the code is the result.
struct SimFault
{
    SimCallMatch match;
    int skip = 0;
    int times = 1;
    int code = LIBUSB_ERROR_IO;
    int moved = -1;
    bool waitForTimeout = false;
    bool unplug = false;
};

// What configurations, interfaces and alternate settings a device offers.
struct SimUsbLayout
{
    std::set<int> configurations{1};
    std::map<int, std::set<int>> interfaces{{0, {0}}};   // interface -> alternate settings
};

// A handle's state as a device sees it during a call.
struct SimHandleState
{
    const void* handle = nullptr;
    int configuration = 0;
    std::map<int, int> claimed;   // claimed interface -> its alternate setting

    bool HasClaimed(int interfaceNumber) const { return claimed.count(interfaceNumber) != 0; }
    int AltSetting(int interfaceNumber) const;
};

struct SimControlRequest
{
    int device = -1;
    SimHandleState handle;
    uint8_t requestType = 0;
    uint8_t request = 0;
    uint16_t value = 0;
    uint16_t index = 0;
    unsigned char* data = nullptr;
    uint16_t length = 0;
    unsigned int timeout = 0;

    bool IsIn() const { return (requestType & LIBUSB_ENDPOINT_IN) != 0; }
};

// One bulk transfer. A device moves bytes at data + transferred, at most length - transferred,
// and adds what it moved to transferred.
struct SimBulkRequest
{
    int device = -1;
    SimHandleState handle;
    uint8_t endpoint = 0;
    unsigned char* data = nullptr;
    int length = 0;
    int transferred = 0;
    unsigned int timeout = 0;

    bool IsIn() const { return (endpoint & LIBUSB_ENDPOINT_IN) != 0; }
    int Room() const { return length - transferred; }
};

// A device's answer to a bulk transfer: done with a libusb code, or pending: nothing (more) to
// move yet. A pending transfer is asked again after the device kicks the bus, and ends with
// LIBUSB_ERROR_TIMEOUT at its time limit or LIBUSB_ERROR_NO_DEVICE on an unplug.
struct SimBulkResult
{
    bool pending = false;
    int code = LIBUSB_SUCCESS;

    static SimBulkResult Done(int code = LIBUSB_SUCCESS) { return {false, code}; }
    static SimBulkResult Pending() { return {true, LIBUSB_SUCCESS}; }
};

} // namespace VexaSim
