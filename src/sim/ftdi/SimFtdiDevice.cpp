/*
 * A plain simulated serial device that stores whatever is written to it and answers with no
 * replies; mutex_ guards its texts and its growing byte record.
 */
#include "sim/ftdi/SimFtdiDevice.h"

namespace VexaSim {

SimFtdiDevice::SimFtdiDevice(std::string description, std::string serial)
    : description_(std::move(description)), serial_(std::move(serial))
{
}

std::string SimFtdiDevice::Description() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return description_;
}

std::string SimFtdiDevice::Serial() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return serial_;
}

std::vector<SimSerialReply> SimFtdiDevice::OnBytes(const unsigned char* data, int n,
                                                   const SimSerialLine&, std::vector<std::string>*)
{
    // Call Keep without holding mutex_: it takes that non-recursive lock itself. Writes accumulate
    // in arrival order, so 2 bytes then 3 read back as 5.
    Keep(data, n);
    return {};
}

std::vector<unsigned char> SimFtdiDevice::Received() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

void SimFtdiDevice::Keep(const unsigned char* data, int n)
{
    std::lock_guard<std::mutex> lock(mutex_);
    received_.insert(received_.end(), data, data + n);
}

} // namespace VexaSim
