#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOptionUShort.h"
#include "camera/options/SharedValue.h"

namespace VexaCore {

class IFX3Device;

// A 16-bit option kept by the FX3 bridge under one value code. The value is read when the
// option is made (0 when the read fails); a write sends the code with the value and reads it
// back. A failed write or read-back answers 7 and keeps the value.
//
// The device is borrowed (shared by copies). The value is read by other threads while the
// facade's thread writes it; the bridge requests take the FX3 device's lock.
class VEXA_API CameraSpecificOptionFX3UShort : public ICameraSpecificOptionUShort
{
public:
    CameraSpecificOptionFX3UShort(uint16_t id, uint16_t code, IFX3Device* device);

    uint16_t GetID() const override { return id_; }
    // Needs two bytes.
    int SetDataFrom(const uint8_t* data, int length) override;
    // Two bytes: the value.
    int GetDataFrom(uint8_t* out, int length, int& outLength) override;
    uint16_t GetValue() const override { return value_.Get(); }

protected:
    // What goes to the bridge for a value the host wrote.
    virtual uint16_t ValueToSend(uint16_t value) const { return value; }

private:
    uint16_t id_;
    uint16_t code_;
    IFX3Device* device_;
    SharedValue<uint16_t> value_;
};

}   // namespace VexaCore
