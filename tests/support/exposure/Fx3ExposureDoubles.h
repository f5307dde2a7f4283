#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "camera/options/ICameraSpecificOptions.h"

namespace VexaTest {

// A camera-specific option table whose values a test sets: GetData answers the bytes stored
// for an id (result 0) or 1 for an id it does not hold; a stored result other than 0 is
// answered as it is. GetOptionValue reads a stored flag. Thread-safe.
class FakeCameraOptions : public VexaCore::ICameraSpecificOptions
{
public:
    void SetBytes(uint16_t id, std::vector<uint8_t> bytes, int result = 0);
    void SetFlag(uint16_t id, bool value);

    bool HasCameraSpecificOption(uint16_t id) override;
    int GetData(uint16_t id, uint8_t* buffer, int length, int& outLength) override;
    int SetData(uint16_t id, const uint8_t* buffer, int length) override;
    bool GetOptionValue(uint16_t id, bool& value) override;

private:
    struct Entry
    {
        std::vector<uint8_t> bytes;
        int result = 0;
    };
    std::mutex lock_;
    std::map<uint16_t, Entry> data_;
    std::map<uint16_t, bool> flags_;
};

}   // namespace VexaTest
