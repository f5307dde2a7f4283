#pragma once

namespace VexaCore {

// The result codes of the camera's controls, handed to the host unchanged by the facade.
struct ControlResult
{
    static constexpr int Success = 0;
    static constexpr int BadArgument = 1;
    // The camera has the kind of control but not this operation.
    static constexpr int NotImplemented = 3;
    static constexpr int NoValidReply = 4;
    // The camera has no such function at all (the null objects' answer).
    static constexpr int NoFunction = 5;
    static constexpr int NotInitialised = 6;
    static constexpr int Failed = 7;
};

}   // namespace VexaCore
