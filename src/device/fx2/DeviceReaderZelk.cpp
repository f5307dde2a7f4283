#include "device/fx2/DeviceReaderZelk.h"

#include <cstring>
#include <vector>

#include "core/diagnostics/DebugHelper.h"
#include "device/fx2/IParDevice.h"

namespace VexaCore {

DeviceReaderZelk::DeviceReaderZelk(ICommandSender* sender, IUSBError* usbError, IParDevice* par)
    : DeviceReaderBase(sender, usbError), par_(par)
{
}

int DeviceReaderZelk::DevRead(unsigned char* buffer, int count)
{
    // The bus moves whole words: read into a buffer of even size and hand over only count
    // bytes, so that an odd count never writes past the caller's buffer.
    const auto words = static_cast<unsigned int>((static_cast<int64_t>(count) + 1) / 2);
    std::vector<unsigned char> received(2 * static_cast<size_t>(words));
    if (!par_->In(received.data(), words)) {
        DebugHelper::App()->WriteLine("DeviceReaderZelk::DevRead - Failed!!");
        return -1;
    }
    if (count > 0)
        std::memcpy(buffer, received.data(), static_cast<size_t>(count));
    return count;
}

} // namespace VexaCore
