#pragma once

#include <cstdint>

#include "VexaExport.h"
#include "camera/options/ICameraSpecificOptionVersion.h"
#include "camera/options/SharedValue.h"

namespace VexaCore {

class IFX3Device;

// A version number of an FX3 camera, read from the 12-byte version block of vendor request
// 0xC2: words 0 to 2 for the bridge firmware ("FX3"), words 3 to 5 for the FPGA ("FPGA"). The
// block is read when the option is made and by Reload; after a good read it logs "SonyIMX
// Version <FX3|FPGA>: <major>.<minor>.<patch>", after a failed one the numbers stay (0.0.0
// before any good read). Writes are accepted and change nothing.
//
// The device is borrowed (shared by copies); the request takes the FX3 device's lock.
class VEXA_API CameraSpecificOptionFX3Version : public ICameraSpecificOptionVersion
{
public:
    static constexpr int VersionRequest = 0xC2;
    static constexpr int BlockLength = 12;

    enum class Half
    {
        Bridge,
        FPGA,
    };

    CameraSpecificOptionFX3Version(uint16_t id, IFX3Device* device, Half half);

    uint16_t GetID() const override { return id_; }
    int SetDataFrom(const uint8_t* data, int length) override;
    // Six bytes: major, minor, patch.
    int GetDataFrom(uint8_t* out, int length, int& outLength) override;
    uint16_t GetMajor() const override { return major_.Get(); }
    uint16_t GetMinor() const override { return minor_.Get(); }
    uint16_t GetPatch() const override { return patch_.Get(); }

    // Reads the block again; true when it came.
    bool Reload();

private:
    uint16_t id_;
    IFX3Device* device_;
    Half half_;
    SharedValue<uint16_t> major_;
    SharedValue<uint16_t> minor_;
    SharedValue<uint16_t> patch_;
};

}   // namespace VexaCore
