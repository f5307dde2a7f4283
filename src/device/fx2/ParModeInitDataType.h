#pragma once

namespace VexaCore {

// The three named parallel-bus configurations of the bridge firmware. Other values name no
// configuration and are refused by their users.
enum class ParModeInitDataType : int
{
    Init = 0,
    InitQFast = 1,
    InitQSlow = 2,
};

} // namespace VexaCore
