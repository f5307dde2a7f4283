/*
 * Reads an answer as parallel-bus words and keeps one byte of each.
 */
#include "device/fx2/DeviceReaderStandard.h"

#include <cstddef>
#include <vector>

#include "device/fx2/IParDevice.h"

namespace VexaCore {

DeviceReaderStandard::DeviceReaderStandard(ICommandSender* sender, IUSBError* usbError,
                                           IParDevice* par)
    : DeviceReaderBase(sender, usbError), par_(par)
{
}

int DeviceReaderStandard::DevRead(unsigned char* buffer, int count)
{
    // In fills two bytes per word: a count of 3 needs 6 bytes, of which those at 0, 2 and 4 are
    // kept. The caller's buffer stays untouched if the read fails.
    std::vector<unsigned char> words(2 * static_cast<size_t>(count));
    if (!par_->In(words.data(), static_cast<unsigned int>(count)))
        return -1;
    for (int i = 0; i < count; ++i)
        buffer[i] = words[2 * static_cast<size_t>(i)];  // the low byte of word i
    return count;
}

} // namespace VexaCore
