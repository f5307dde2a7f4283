#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOptionUShortRange.h"
#include "camera/options/SharedValue.h"

namespace VexaCore {

class IFX3Device;

// A 16-bit option kept by the FX3 bridge under one value code, limited to [minimum, maximum]
// (given when it is made). The value is read when the option is made (the minimum when the
// read fails); a write is clamped to the limits, sent and read back. A failed write or
// read-back answers 7 and keeps the value.
//
// The device is borrowed (shared by copies). The value is read by other threads while the
// facade's thread writes it; the bridge requests take the FX3 device's lock.
class VEXA_API CameraSpecificOptionFX3UShortRange : public ICameraSpecificOptionUShortRange
{
public:
    CameraSpecificOptionFX3UShortRange(uint16_t id, uint16_t code, IFX3Device* device,
                                       uint16_t minimum, uint16_t maximum);

    uint16_t GetID() const override { return id_; }
    // Needs two bytes.
    int SetDataFrom(const uint8_t* data, int length) override;
    // Six bytes: minimum, maximum, value.
    int GetDataFrom(uint8_t* out, int length, int& outLength) override;
    uint16_t GetMin() const override { return minimum_; }
    uint16_t GetMax() const override { return maximum_; }
    uint16_t GetValue() const override { return value_.Get(); }

private:
    uint16_t id_;
    uint16_t code_;
    IFX3Device* device_;
    uint16_t minimum_;
    uint16_t maximum_;
    SharedValue<uint16_t> value_;
};

}   // namespace VexaCore
