/*
 * Routes the wrapper calls of an exposure thread into a RelayCameraModel, so the legacy and the
 * remote thread meet the same scripted camera. The constructors install handlers that first give
 * Enter the operation's name and the result of a handle check, and then let the model act. Because
 * Enter comes first, a held operation is already recorded but has not yet changed the camera. The
 * handlers keep a pointer to their rig, so the rig must stay at its address while they can be
 * called.
 */
#include "support/relay/RelayRigs.h"

#include <cstdint>

namespace VexaTest {

using ::testing::_;

// --- The legacy rig

USB1RelayRig::USB1RelayRig() : wrapper_(nullptr, "USB1"), handle_(wrapper_.HandleOf(0))
{
    wrapper_.Init();
    // The fake journals a handle as its camera's index: 0 is camera 0's.
    auto ours = [](const FakeCall& call) { return !call.ints.empty() && call.ints[0] == 0; };
    // The model has no scripted answer for these three, so they are only recorded and can be held.
    for (const char* op : {"Bin", "Subframe", "SetPreview"})
        Hook(op, [this, op, ours](FakeCall& call) { model.Enter(op, ours(call)); });
    Hook("StartExposure", [this, ours](FakeCall& call) {
        model.Enter("StartExposure", ours(call));
        call.answer.result = model.StartExposure();
    });
    Hook("ImageReady", [this, ours](FakeCall& call) {
        model.Enter("ImageReady", ours(call));
        call.answer.ok = model.ImageReady();
    });
    Hook("CameraState", [this, ours](FakeCall& call) {
        model.Enter("CameraState", ours(call));
        call.answer.result = model.CameraState();
    });
    Hook("AbortExposure", [this, ours](FakeCall& call) {
        model.Enter("AbortExposure", ours(call));
        call.answer.result = model.AbortExposure();
    });
    Hook("GetImageData", [this, ours](FakeCall& call) {
        model.Enter("GetImageData", ours(call));
        int v[6] = {};
        model.GetImageData(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
        call.answer.values.assign(v, v + 6);
    });
    Hook("ImageBuffer", [this, ours](FakeCall& call) {
        model.Enter("ImageBuffer", ours(call));
        const uint16_t* pixels = model.Pixels();
        // The pointer leads to the model's own pixels, built by the GetImageData before it. With
        // nullPixels it is null and the call answers false.
        wrapper_.SetImageBuffer(const_cast<uint16_t*>(pixels));
        call.answer.ok = pixels != nullptr;
    });
}

void USB1RelayRig::Hook(const char* op, std::function<void(FakeCall&)> answer)
{
    wrapper_.Script().OnCall(op, std::move(answer));
}

VexaCore::RelayExposureThread* USB1RelayRig::Make(bool useMapping)
{
    // Ends the old thread before the new one is built. The assignment alone would construct the
    // new one first, and both would share the wrapper and the model for a while.
    thread_.reset();
    thread_ = std::make_unique<VexaCore::ExposureThreadUSB1>(handle_, &wrapper_, useMapping);
    return thread_.get();
}

// --- The remote rig

SkyloRelayRig::SkyloRelayRig() : handle_(reinterpret_cast<void*>(uintptr_t{0x5A5A0065}))
{
    // The handle is only compared here, never dereferenced, so it need not point at anything.
    auto ours = [this](void* handle) { return handle == handle_; };
    ON_CALL(wrapper_, Bin(_, _, _)).WillByDefault([this, ours](void* h, int, int) {
        model.Enter("Bin", ours(h));
        return 0;
    });
    ON_CALL(wrapper_, Subframe(_, _, _, _, _))
        .WillByDefault([this, ours](void* h, int, int, int, int) {
            model.Enter("Subframe", ours(h));
            return 0;
        });
    ON_CALL(wrapper_, SetPreview(_, _)).WillByDefault([this, ours](void* h, bool) {
        model.Enter("SetPreview", ours(h));
        return 0;
    });
    ON_CALL(wrapper_, StartExposure(_, _)).WillByDefault([this, ours](void* h, float) {
        model.Enter("StartExposure", ours(h));
        return model.StartExposure();
    });
    ON_CALL(wrapper_, ImageReady(_)).WillByDefault([this, ours](void* h) {
        model.Enter("ImageReady", ours(h));
        return model.ImageReady();
    });
    ON_CALL(wrapper_, CameraState(_)).WillByDefault([this, ours](void* h) {
        model.Enter("CameraState", ours(h));
        return model.CameraState();
    });
    ON_CALL(wrapper_, AbortExposure(_)).WillByDefault([this, ours](void* h) {
        model.Enter("AbortExposure", ours(h));
        return model.AbortExposure();
    });
    ON_CALL(wrapper_, GetImageData(_, _, _, _, _, _, _))
        .WillByDefault([this, ours](void* h, int* x, int* y, int* w, int* ht, int* bx, int* by) {
            model.Enter("GetImageData", ours(h));
            model.GetImageData(x, y, w, ht, bx, by);
            return 0;
        });
    // Four matchers pick the ImageBuffer overload that takes a capacity; the one with three
    // arguments gets no action.
    ON_CALL(wrapper_, ImageBuffer(_, _, _, _))
        .WillByDefault([this, ours](void* h, int* count, unsigned char* buffer, int capacity) {
            // Stored before Enter, so a test can read LastCapacity while the call is held.
            capacity_.store(capacity);
            // The caller zeroes the count; a service that answers nothing leaves it so.
            const bool zeroed = *count == 0;
            // A count that arrives as 7, say, is recorded under the longer name, so
            // Count("ImageBuffer") and Hold("ImageBuffer") both pass over that call. The check has
            // to precede CopyImage, which overwrites the count.
            model.Enter(zeroed ? "ImageBuffer" : "ImageBuffer(count not zeroed)", ours(h));
            model.CopyImage(count, buffer, capacity);
        });
}

VexaCore::RelayExposureThread* SkyloRelayRig::Make(bool useMapping)
{
    thread_.reset();
    // The rig keeps ownership; the returned pointer is good until the next Make or Reset.
    thread_ = std::make_unique<VexaCore::ExposureThreadSkylo>(handle_, &wrapper_, useMapping);
    return thread_.get();
}

}   // namespace VexaTest
