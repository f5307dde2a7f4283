#pragma once

#include "VexaExport.h"

namespace VexaCore::FlyCapture2 {

// The kinds of failure of a FlyCapture2 call. Ok (0) is success; Timeout (41) means that no
// frame came within the grab time-out, which the frame retrieval's callers tell apart from
// every other failure. The other values are this layer's own.
enum class ErrorType : int
{
    Ok = 0,
    Failed = 1,
    NotConnected = 2,
    NotFound = 3,
    InvalidArgument = 4,
    Timeout = 41
};

// The answer of every FlyCapture2 call: a type, 0 for success. A backend may answer any other
// number as well (an injected fault, say); callers only compare with 0 and with 41.
class VEXA_API Error
{
public:
    constexpr Error() = default;
    constexpr Error(ErrorType type) : type_(static_cast<int>(type)) {}
    constexpr explicit Error(int type) : type_(type) {}

    constexpr int GetType() const { return type_; }
    constexpr bool IsOk() const { return type_ == 0; }

    constexpr bool operator==(ErrorType type) const { return type_ == static_cast<int>(type); }
    constexpr bool operator!=(ErrorType type) const { return !(*this == type); }

private:
    int type_ = 0;
};

} // namespace VexaCore::FlyCapture2
