#pragma once

#include <cstdint>
#include <string>

#include "sim/hid/SimHidDevice.h"

namespace VexaSim {

// The HID filter wheel (0x04D8:0x003F), speaking its report protocol byte for byte.
//
// Output reports are 65 bytes, byte 0 the report ID 0:
// - 0x37 at byte 1, bytes 2-64 zero: a status request. The answer is one input report: byte 1
//   0x37, byte 4 non-zero while turning, byte 5 the position (0-based), byte 6 the number of
//   positions, bytes 26-29 the wheel's serial little-endian (0 while not ready), all else 0.
// - 0x80 at byte 1, a target in range little-endian at bytes 2-5, zeros after: starts a move,
//   no answer.
// Anything else is a violation. A turning wheel moves one position (upwards, wrapping) per
// status request, before it answers, or per Step.
class SimHidWheel : public SimHidDevice
{
public:
    static constexpr uint16_t kVendorId = 0x04D8;
    static constexpr uint16_t kProductId = 0x003F;
    static constexpr int kReportSize = 65;

    // reportSerial is the wheel's own serial (the one in the status answer), apart from the
    // USB serial string.
    explicit SimHidWheel(uint32_t reportSerial, int positions = 5,
                         std::wstring product = L"Vexa Filter Wheel",
                         std::wstring usbSerial = L"0001");

    std::vector<SimHidReport> OnOutputReport(const unsigned char* report, int n,
                                             std::vector<std::string>* violations) override;
    void Step() override;

    int Position() const;
    int Target() const;
    bool IsMoving() const;
    int StatusQueries() const;
    void SetPosition(int position);

    // Faults, each for the next k status requests.
    void SetSerialZeroFor(int k);   // serial not ready yet
    void SetMovingFor(int k);   // reports moving though it stands
    void SetStuck(bool stuck);   // a move never ends
    void SetWrongEchoFor(int k);   // answers with 0x36 at byte 1
    void SetNoReplyFor(int k);
    void SetLateReplyFor(int k);
    void SetShortReplyFor(int k);   // 63 data bytes instead of 64

private:
    SimHidReport StatusLocked();
    void MoveLocked();

    uint32_t reportSerial_;
    int positions_;
    int position_ = 0;
    int target_ = 0;
    bool stuck_ = false;
    int statusQueries_ = 0;
    int serialZero_ = 0;
    int movingFor_ = 0;
    int wrongEcho_ = 0;
    int noReply_ = 0;
    int lateReply_ = 0;
    int shortReply_ = 0;
};

} // namespace VexaSim
