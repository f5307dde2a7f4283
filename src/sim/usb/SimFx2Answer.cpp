/*
 * Formats a decoded command's header fields and time-out as one line of text for messages; the
 * payload is left out.
 */
#include "sim/usb/SimFx2Answer.h"

#include <cstdio>

#include "sim/usb/SimFx2Bridge.h"

namespace VexaSim {

std::string DescribeCommand(const SimBridgeCommand& command)
{
    // Even with each field at its largest the line stays under 160 characters.
    char text[160];
    std::snprintf(text, sizeof text,
                  "command %u seq %u flag 0x%02X sub 0x%02X value 0x%04X value2 0x%04X in %u "
                  "out %u timeout %u",
                  command.command, command.sequence, command.replyFlag, command.subCode,
                  command.value, command.value2, command.inLength, command.outLength,
                  command.timeout);
    return text;
}

} // namespace VexaSim
