#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOptionDebugIOLine.h"
#include "camera/options/SharedValue.h"

namespace VexaCore {

class IFX3Device;

// A debug line of an FX3 camera's firmware, with a write code (what the line shows) and a read
// code (its level). Nothing is read when it is made; the last value set starts at 0. A write
// of the last value set sends nothing; any other is sent with the write code and remembered
// once the bridge took it (a failure answers 7 and keeps the old value). A read asks the line's
// level each time (a failure answers 7).
//
// The device is borrowed (shared by copies); the requests take the FX3 device's lock.
class VEXA_API CameraSpecificOptionFX3DebugIOLine : public ICameraSpecificOptionDebugIOLine
{
public:
    CameraSpecificOptionFX3DebugIOLine(uint16_t id, uint16_t writeCode, uint16_t readCode,
                                       IFX3Device* device);

    uint16_t GetID() const override { return id_; }
    // Needs two bytes.
    int SetDataFrom(const uint8_t* data, int length) override;
    // Three bytes: the last value set, then 1 when the line reads high, else 0.
    int GetDataFrom(uint8_t* out, int length, int& outLength) override;
    int SetValue(uint16_t value) override;

    uint16_t GetLastValue() const { return lastValue_.Get(); }

private:
    uint16_t id_;
    uint16_t writeCode_;
    uint16_t readCode_;
    IFX3Device* device_;
    SharedValue<uint16_t> lastValue_;
};

}   // namespace VexaCore
