/*
 * Adds the FX2's loader in front of the ordinary bridge: control requests hold or release the CPU
 * and fill its RAM, and bulk transfers reach the base class only while the firmware runs. A load
 * goes hold, RAM writes, release. The loader's state has its own lock, bootMutex_, which is let go
 * before the base class or the device link is called.
 */
#include "sim/usb/SimFx2BootBridge.h"

#include <algorithm>
#include <cstring>

namespace VexaSim {
namespace {

constexpr uint8_t kVendorOut = 0x40;
constexpr uint8_t kLoad = 0xA0;

} // namespace

SimFx2BootBridge::SimFx2BootBridge(uint16_t vendorID, uint16_t productID, bool firmwareRunning)
    : SimFx2Bridge(vendorID, productID), running_(firmwareRunning), ram_(RamSize, 0)
{
}

void SimFx2BootBridge::RequireImage(std::vector<uint8_t> image)
{
    std::lock_guard<std::mutex> hold(bootMutex_);
    required_ = std::move(image);
}

std::vector<uint8_t> SimFx2BootBridge::Ram() const
{
    std::lock_guard<std::mutex> hold(bootMutex_);
    return ram_;
}

std::vector<SimFx2BootBridge::RamWrite> SimFx2BootBridge::RamWrites() const
{
    std::lock_guard<std::mutex> hold(bootMutex_);
    return writes_;
}

bool SimFx2BootBridge::Running() const
{
    std::lock_guard<std::mutex> hold(bootMutex_);
    return running_;
}

bool SimFx2BootBridge::Held() const
{
    std::lock_guard<std::mutex> hold(bootMutex_);
    return held_;
}

int SimFx2BootBridge::Holds() const
{
    std::lock_guard<std::mutex> hold(bootMutex_);
    return holds_;
}

int SimFx2BootBridge::Starts() const
{
    std::lock_guard<std::mutex> hold(bootMutex_);
    return starts_;
}

std::vector<unsigned int> SimFx2BootBridge::CpuControlTimeouts() const
{
    std::lock_guard<std::mutex> hold(bootMutex_);
    return cpuTimeouts_;
}

int SimFx2BootBridge::Control(SimControlRequest& request)
{
    // Anything but a loader request goes to the base class, which stalls it.
    if (request.requestType != kVendorOut || request.request != kLoad || request.index != 0)
        return SimFx2Bridge::Control(request);
    // This must come before the range check below, because 0xE600 lies beyond the RAM and would
    // stall there.
    if (request.value == CpuControl)
        return CpuControlRequest(request);
    std::string problem;
    int answer = LIBUSB_ERROR_PIPE;
    {
        std::lock_guard<std::mutex> hold(bootMutex_);
        // A write may end exactly at the RAM's end: 16 bytes at 0x3FF0 reach 0x4000 and fit, 17
        // stall.
        if (request.value + request.length > RamSize) {
            answer = LIBUSB_ERROR_PIPE;
        } else if (!held_) {
            // The answer keeps its initial value, so the write stalls and RAM is unchanged.
            problem = "FX2 loader: a RAM write at " + std::to_string(request.value) +
                      " while the 8051 runs";
        } else {
            std::memcpy(ram_.data() + request.value, request.data, request.length);
            writes_.push_back({request.value, request.length, request.timeout});
            answer = request.length;
        }
    }
    SimDeviceLink* link = Link();
    if (!problem.empty() && link != nullptr)
        link->Violation(problem);
    return answer;
}

int SimFx2BootBridge::CpuControlRequest(SimControlRequest& request)
{
    if (request.length != 1)
        return LIBUSB_ERROR_PIPE;
    std::string problem;
    bool started = false;
    {
        std::lock_guard<std::mutex> hold(bootMutex_);
        cpuTimeouts_.push_back(request.timeout);
        // Only bit 0 counts. A repeated hold is counted again, whereas a release without a hold
        // before it changes nothing.
        if ((request.data[0] & 0x01) != 0) {
            held_ = true;
            running_ = false;
            ++holds_;
        } else if (held_) {
            held_ = false;
            // With no image required, any RAM content starts. The four-iterator comparison also
            // compares lengths, so an image longer than the RAM never matches, and the min keeps
            // the range inside the RAM.
            if (!required_.empty() &&
                !std::equal(required_.begin(), required_.end(), ram_.begin(),
                            ram_.begin() + static_cast<long>(std::min(required_.size(), ram_.size())))) {
                // The hold has ended but the CPU is not running, so bulk transfers stay pending
                // and RAM writes are refused until the next hold.
                problem = "FX2 loader: released with RAM unlike the expected image";
            } else {
                running_ = true;
                ++starts_;
                started = true;
            }
        }
    }
    // A started bridge begins with an empty reply queue: what the stopped firmware had queued
    // is gone.
    if (started)
        ClearReplies();
    // The kick below follows the clearing of the queue, so that a waiting read cannot pick up a
    // reply from before the stop.
    SimDeviceLink* link = Link();
    if (!problem.empty() && link != nullptr)
        link->Violation(problem);
    // Transfers that were waiting for the bridge may now be taken.
    if (started && link != nullptr)
        link->Kick();
    // The one byte was taken, so the request succeeds even when the release did not start the
    // bridge.
    return 1;
}

SimBulkResult SimFx2BootBridge::Bulk(SimBulkRequest& request)
{
    {
        std::lock_guard<std::mutex> hold(bootMutex_);
        // This holds back every endpoint, the parallel-bus ones included, until a release starts
        // the bridge and kicks the link.
        if (!running_)
            return SimBulkResult::Pending();
    }
    return SimFx2Bridge::Bulk(request);
}

} // namespace VexaSim
