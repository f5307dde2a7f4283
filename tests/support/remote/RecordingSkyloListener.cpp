/*
 * Answers each callback from a queued script or a default and keeps a history of the calls.
 * AddDevice and RemoveDevice both go through Record, which copies the device's identity and writes
 * the trail line; the callback then fills in the answer and appends the entry to calls_. Offered,
 * Taken and Removed filter that history, so their lists come out in call order.
 */
#include "support/remote/RecordingSkyloListener.h"

#include <utility>

#include "remote/devices/ISkyloDevice.h"

namespace VexaTest {

using VexaCore::ISkyloDevice;

RecordingSkyloListener::RecordingSkyloListener(std::string label, bool takes,
                                               std::vector<std::string>* trail)
    : label_(std::move(label)), takes_(takes), trail_(trail)
{}

bool RecordingSkyloListener::AddDevice(ISkyloDevice* device)
{
    // Open runs before Record, so the entry holds the handle as it is after opening.
    if (opensOffered_)
        device->Open();
    Call call = Record(true, device);
    // The script wins while it lasts: with answers {true, false} and takes_ false, three offers
    // get true, false, false.
    if (!script_.empty()) {
        call.answer = script_.front();
        script_.pop_front();
    } else {
        call.answer = takes_;
    }
    calls_.push_back(call);
    return call.answer;
}

bool RecordingSkyloListener::RemoveDevice(ISkyloDevice* device)
{
    Call call = Record(false, device);
    call.answer = true;
    calls_.push_back(call);
    return true;
}

RecordingSkyloListener::Call RecordingSkyloListener::Record(bool add, ISkyloDevice* device)
{
    // The strings are copies, so they stay readable after the device is deleted, when the stored
    // pointer serves only for comparison.
    Call call{add,  device, device->DeviceName(), device->DeviceSerial(), device->GetHandle(),
              false};
    if (trail_ != nullptr)
        trail_->push_back(label_ + (add ? ".AddDevice(" : ".RemoveDevice(") + call.name + "/" +
                          call.serial + ")");
    return call;
}

std::vector<ISkyloDevice*> RecordingSkyloListener::Offered() const
{
    std::vector<ISkyloDevice*> devices;
    for (const Call& call : calls_)
        if (call.add)
            devices.push_back(call.device);
    return devices;
}

std::vector<ISkyloDevice*> RecordingSkyloListener::Taken() const
{
    // This is history, not current holdings: a later RemoveDevice does not take a device out of
    // the list, and one taken twice appears twice.
    std::vector<ISkyloDevice*> devices;
    for (const Call& call : calls_)
        if (call.add && call.answer)
            devices.push_back(call.device);
    return devices;
}

std::vector<ISkyloDevice*> RecordingSkyloListener::Removed() const
{
    std::vector<ISkyloDevice*> devices;
    for (const Call& call : calls_)
        if (!call.add)
            devices.push_back(call.device);
    return devices;
}

std::string RecordingSkyloListener::Id(ISkyloDevice* device)
{
    return std::string(device->DeviceName()) + "/" + device->DeviceSerial();
}

}   // namespace VexaTest
