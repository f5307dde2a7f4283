#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOptionBool.h"
#include "camera/options/SharedValue.h"

namespace VexaCore {

class ICameraSpecificOptionFX3BoolListener;
class IFX3Device;

// An on/off option kept by the FX3 bridge under one value code. The value is read when the
// option is made (false when the read fails) and after each write. A write of byte b is sent
// only when (b == 1) differs from the value: the byte goes as the code's word, the value is
// read back, and the listener (if any) hears the value read. A failed write or read-back
// answers 7 and keeps the value; the listener is not told.
//
// The device and the listener are borrowed (shared by copies). The value is read by other
// threads while the facade's thread writes it; the bridge requests take the FX3 device's lock.
class VEXA_API CameraSpecificOptionFX3Bool : public ICameraSpecificOptionBool
{
public:
    CameraSpecificOptionFX3Bool(uint16_t id, uint16_t code, IFX3Device* device);

    uint16_t GetID() const override { return id_; }
    // Needs one byte.
    int SetDataFrom(const uint8_t* data, int length) override;
    // One byte: the value.
    int GetDataFrom(uint8_t* out, int length, int& outLength) override;
    bool GetValue() const override { return value_.Get(); }

    void SetListener(ICameraSpecificOptionFX3BoolListener* listener) { listener_ = listener; }

private:
    bool Read(bool& value);

    uint16_t id_;
    uint16_t code_;
    IFX3Device* device_;
    ICameraSpecificOptionFX3BoolListener* listener_ = nullptr;
    SharedValue<bool> value_;
};

}   // namespace VexaCore
