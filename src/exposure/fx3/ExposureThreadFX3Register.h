#pragma once

#include <array>
#include <cstdint>

#include "device/fx3/IFX3Device.h"

namespace VexaCore {

// One cached FPGA register of the FX3 exposure thread: sends its values the first time, then
// only when they differ from the last ones sent, so back-to-back exposures of one geometry send
// just the start command. N is 1 (a one-argument register write or, with wide, one 32-bit
// value) or 4 (the four-argument form). Borrows the device; used by the exposure thread alone.
template <int N, bool Wide = false>
class ExposureThreadFX3Register
{
    static_assert(N == 1 || N == 4, "one value or four");
    static_assert(!Wide || N == 1, "a 32-bit register holds one value");

public:
    using Value = std::conditional_t<Wide, int32_t, uint16_t>;

    ExposureThreadFX3Register(uint16_t code, IFX3Device* device) : code_(code), device_(device) {}

    // Answers whether the values were sent (or needed no sending).
    bool Write(const std::array<Value, N>& values)
    {
        if (written_ && values == last_)
            return true;
        if (!Send(values))
            return false;
        last_ = values;
        written_ = true;
        return true;
    }

    uint16_t Code() const { return code_; }

private:
    bool Send(const std::array<Value, N>& v)
    {
        if constexpr (Wide)
            return device_->SendCommand32(code_, v[0]);
        else if constexpr (N == 1)
            return device_->SendCommand(code_, v[0]);
        else
            return device_->SendCommand(code_, v[0], v[1], v[2], v[3]);
    }

    uint16_t code_;
    IFX3Device* device_;
    std::array<Value, N> last_{};
    bool written_ = false;
};

}   // namespace VexaCore
