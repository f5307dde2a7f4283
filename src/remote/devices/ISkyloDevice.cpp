#include "remote/devices/ISkyloDevice.h"

#include <cstring>

namespace VexaCore {

namespace {

const char* OrEmpty(const char* text)
{
    return text != nullptr ? text : "";
}

}   // namespace

bool ISkyloDevice::IsTheSameAs(ISkyloDevice* other)
{
    return other != nullptr &&
        std::strcmp(OrEmpty(DeviceName()), OrEmpty(other->DeviceName())) == 0 &&
        std::strcmp(OrEmpty(DeviceSerial()), OrEmpty(other->DeviceSerial())) == 0;
}

}   // namespace VexaCore
