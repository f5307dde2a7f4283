#pragma once

#include "core/containers/VexaList.h"

namespace VexaCore {

// The bookkeeping that the HID and the FTDI device managers share: the known devices (owned)
// with a seen mark each, the listeners, and the diff of one listing against the last. Device
// has IsTheSameAs(name, serial); Listener has AddDevice(Device*) and RemoveDevice(Device*).
// Every listener hears of every device, in the order the listeners were added.
template <class Device, class Listener>
class TransportDeviceSet
{
public:
    TransportDeviceSet() = default;
    // Deletes the known devices (closing their handles).
    ~TransportDeviceSet()
    {
        for (int i = 0; i < devices_.Count(); ++i)
            delete devices_.Get(i);
    }
    TransportDeviceSet(const TransportDeviceSet&) = delete;
    TransportDeviceSet& operator=(const TransportDeviceSet&) = delete;

    // Appends the listener and tells it at once of every known device, in list order.
    void AddListener(Listener* listener)
    {
        listeners_.Add(listener);
        for (int i = 0; i < devices_.Count(); ++i)
            listener->AddDevice(devices_.Get(i));
    }

    // Starts a listing: no device is seen yet.
    void ClearSeen()
    {
        for (int i = 0; i < seen_.Count(); ++i)
            seen_.At(i) = 0;
    }

    // Marks the known device with this name and serial seen; false when there is none.
    bool MarkSeen(const char* name, const char* serial)
    {
        for (int i = 0; i < devices_.Count(); ++i) {
            if (devices_.Get(i)->IsTheSameAs(name, serial)) {
                seen_.At(i) = 1;
                return true;
            }
        }
        return false;
    }

    // Takes a new device over, seen, and tells every listener.
    void AddCreated(Device* device)
    {
        devices_.Add(device);
        seen_.Add(1);
        for (int i = 0; i < listeners_.Count(); ++i)
            listeners_.Get(i)->AddDevice(device);
    }

    // Tells every listener of each unseen device, last first, and drops it; deletes it when
    // deleteRemoved, else leaves it to the listener that kept it. True when any went.
    bool RemoveUnseen(bool deleteRemoved)
    {
        bool changed = false;
        for (int i = devices_.Count() - 1; i >= 0; --i) {
            if (seen_.Get(i) != 0)
                continue;
            Device* device = devices_.Get(i);
            for (int k = 0; k < listeners_.Count(); ++k)
                listeners_.Get(k)->RemoveDevice(device);
            devices_.RemoveAt(i);
            seen_.RemoveAt(i);
            if (deleteRemoved)
                delete device;
            changed = true;
        }
        return changed;
    }

    int Count() const { return devices_.Count(); }
    Device* Get(int index) const { return devices_.Get(index); }

private:
    VexaList<Device*> devices_;
    VexaList<int> seen_;
    VexaList<Listener*> listeners_;
};

} // namespace VexaCore
