#pragma once

#include <atomic>
#include <memory>

#include <gmock/gmock.h>

#include "exposure/threads/ExposureThreadSkylo.h"
#include "exposure/threads/ExposureThreadUSB1.h"
#include "support/legacy/FakeUSB1Wrapper.h"
#include "support/relay/RelayCameraModel.h"
#include "support/remote/MockSkyloWrapper.h"

namespace VexaTest {

// A relay exposure thread over one wrapper double whose foreign camera is a RelayCameraModel.
// The two rigs have the same shape, so one typed suite runs over both:
//   model        the foreign camera
//   Make()       builds the thread (deleting an earlier one first)
//   Thread()     the thread, as its common class
//   Start(d, s)  the start the camera of this wrapper uses
//   Reset()      deletes the thread
//   LastCapacity()  the capacity the last image copy offered (-1 when the wrapper has none)
//
// The legacy rig: FakeUSB1Wrapper (loaded), camera 0's handle; every operation the thread
// uses is hooked into the model.
class USB1RelayRig
{
public:
    USB1RelayRig();
    ~USB1RelayRig() { Reset(); }

    VexaCore::RelayExposureThread* Make(bool useMapping = false);
    VexaCore::RelayExposureThread* Thread() { return thread_.get(); }
    bool Start(VexaCore::IVexaCameraExposureDetails* details, float seconds)
    {
        return thread_->StartExposure(details, seconds);
    }
    void Reset() { thread_.reset(); }
    void* Handle() const { return handle_; }
    int LastCapacity() const { return -1; }
    FakeUSB1Wrapper& Wrapper() { return wrapper_; }

    RelayCameraModel model;

private:
    void Hook(const char* op, std::function<void(FakeCall&)> answer);

    FakeUSB1Wrapper wrapper_;
    void* handle_;
    std::unique_ptr<VexaCore::ExposureThreadUSB1> thread_;
};

// The remote rig: a MockSkyloWrapper whose camera operations go to the model, with a handle
// of its own.
class SkyloRelayRig
{
public:
    SkyloRelayRig();
    ~SkyloRelayRig() { Reset(); }

    VexaCore::RelayExposureThread* Make(bool useMapping = false);
    VexaCore::RelayExposureThread* Thread() { return thread_.get(); }
    bool Start(VexaCore::IVexaCameraExposureDetails* details, float seconds)
    {
        return thread_->StartExposure(details, seconds, false, false);
    }
    void Reset() { thread_.reset(); }
    void* Handle() const { return handle_; }
    int LastCapacity() const { return capacity_.load(); }
    ::testing::NiceMock<MockSkyloWrapper>& Wrapper() { return wrapper_; }

    RelayCameraModel model;

private:
    ::testing::NiceMock<MockSkyloWrapper> wrapper_;
    void* handle_;
    std::atomic<int> capacity_{-1};
    std::unique_ptr<VexaCore::ExposureThreadSkylo> thread_;
};

}   // namespace VexaTest
