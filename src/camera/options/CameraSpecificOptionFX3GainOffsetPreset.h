#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOptionGainOffsetPreset.h"
#include "camera/options/SharedValue.h"

namespace VexaCore {

class IFX3Device;

// A gain and offset preset kept by the FX3 bridge under one value code as three words:
// has-value (not 0), gain, offset. They are read when the preset is made (has-value false,
// gain 1 and offset 1 when the read fails); a write sends the code with gain and offset and
// reads the three back. A failed write or read-back answers 7 and keeps the values.
//
// The device is borrowed (shared by copies). The values are read by other threads while the
// facade's thread writes them, each on its own; the bridge requests take the FX3 device's lock.
class VEXA_API CameraSpecificOptionFX3GainOffsetPreset
    : public ICameraSpecificOptionGainOffsetPreset
{
public:
    CameraSpecificOptionFX3GainOffsetPreset(uint16_t id, uint16_t code, IFX3Device* device);

    uint16_t GetID() const override { return id_; }
    // Needs four bytes: gain, offset.
    int SetDataFrom(const uint8_t* data, int length) override;
    // Five bytes: has-value, gain, offset.
    int GetDataFrom(uint8_t* out, int length, int& outLength) override;
    bool HasValue() const override { return hasValue_.Get(); }
    uint16_t GetGain() const override { return gain_.Get(); }
    uint16_t GetOffset() const override { return offset_.Get(); }

private:
    bool Read();

    uint16_t id_;
    uint16_t code_;
    IFX3Device* device_;
    SharedValue<bool> hasValue_{false};
    SharedValue<uint16_t> gain_{1};
    SharedValue<uint16_t> offset_{1};
};

}   // namespace VexaCore
