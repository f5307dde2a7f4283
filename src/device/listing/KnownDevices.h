#pragma once

#include "core/containers/IVexaList.h"
#include "core/containers/VexaList.h"

namespace VexaCore {

// The devices that a lister of the legacy or FlyCapture transport knows, kept across
// listings, and the ones it has dropped: a dropped device is shut down at once but deleted
// only in FreeDropped, after the manager has told its listeners. Listed shows the known
// devices as the manager sees them (View is the device interface the manager takes).
//
// Owns every device in it; Device must offer IsPresent and Shutdown and be deletable as
// Device. No lock: the lister's callers serialise it.
template <class Device, class View>
class KnownDevices
{
public:
    KnownDevices() = default;
    // Frees the dropped devices, then shuts down and deletes the known ones.
    ~KnownDevices()
    {
        FreeDropped();
        for (int i = 0; i < known_.Count(); ++i) {
            known_.Get(i)->Shutdown();
            delete known_.Get(i);
        }
    }
    KnownDevices(const KnownDevices&) = delete;
    KnownDevices& operator=(const KnownDevices&) = delete;

    void Add(Device* device) { known_.Add(device); }

    // True when some known device matches.
    template <class Match>
    bool Any(Match match) const
    {
        for (int i = 0; i < known_.Count(); ++i) {
            if (match(known_.Get(i)))
                return true;
        }
        return false;
    }

    // Drops every known device that is not present (walking from last to first).
    void DropAbsent()
    {
        for (int i = known_.Count() - 1; i >= 0; --i) {
            Device* device = known_.Get(i);
            if (device->IsPresent())
                continue;
            device->Shutdown();
            known_.RemoveAt(i);
            dropped_.Add(device);
        }
    }

    // The known devices in the order they became known; valid until the next call.
    IVexaList<View*>* Listed()
    {
        listed_.Clear();
        for (int i = 0; i < known_.Count(); ++i)
            listed_.Add(known_.Get(i));
        return &listed_;
    }

    void FreeDropped()
    {
        for (int i = 0; i < dropped_.Count(); ++i)
            delete dropped_.Get(i);
        dropped_.Clear();
    }

private:
    VexaList<Device*> known_;
    VexaList<Device*> dropped_;
    VexaList<View*> listed_;
};

} // namespace VexaCore
