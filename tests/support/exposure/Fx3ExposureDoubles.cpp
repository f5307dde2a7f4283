#include "support/exposure/Fx3ExposureDoubles.h"

#include <algorithm>

namespace VexaTest {

void FakeCameraOptions::SetBytes(uint16_t id, std::vector<uint8_t> bytes, int result)
{
    std::lock_guard<std::mutex> hold(lock_);
    data_[id] = Entry{std::move(bytes), result};
}

void FakeCameraOptions::SetFlag(uint16_t id, bool value)
{
    std::lock_guard<std::mutex> hold(lock_);
    flags_[id] = value;
}

bool FakeCameraOptions::HasCameraSpecificOption(uint16_t id)
{
    std::lock_guard<std::mutex> hold(lock_);
    return data_.count(id) != 0 || flags_.count(id) != 0;
}

int FakeCameraOptions::GetData(uint16_t id, uint8_t* buffer, int length, int& outLength)
{
    std::lock_guard<std::mutex> hold(lock_);
    outLength = 0;
    auto it = data_.find(id);
    if (it == data_.end())
        return 1;
    const int n = std::min<int>(length, static_cast<int>(it->second.bytes.size()));
    std::copy_n(it->second.bytes.begin(), n, buffer);
    outLength = n;
    return it->second.result;
}

int FakeCameraOptions::SetData(uint16_t id, const uint8_t* buffer, int length)
{
    std::lock_guard<std::mutex> hold(lock_);
    data_[id] = Entry{std::vector<uint8_t>(buffer, buffer + length), 0};
    return 0;
}

bool FakeCameraOptions::GetOptionValue(uint16_t id, bool& value)
{
    std::lock_guard<std::mutex> hold(lock_);
    auto it = flags_.find(id);
    value = it != flags_.end() && it->second;
    return it != flags_.end();
}

}   // namespace VexaTest
