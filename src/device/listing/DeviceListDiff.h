#pragma once

#include "core/containers/IVexaList.h"
#include "core/containers/VexaList.h"

namespace VexaCore {

// The diff of one listing that the legacy, FlyCapture and remote device managers run (the
// libusb manager runs the same steps with its log lines between them).
//
// Every listed device that no record tracks and that is not open already is offered to the
// listeners in registration order until one takes it (AddDevice answers true); the taker's
// device is tracked from then on. With openDevices a device is opened before it is offered
// (one that does not open is skipped) and closed again when nobody took it. An untaken device
// is not tracked, so the next listing offers it again. Then every tracked device that was not
// listed is reported to every listener with RemoveDevice, while it still lives (its lister
// deletes it only in FreeDevices, after this), and its record is deleted.
//
// A record matches only the very object listed, never another object of the same camera: a
// lister that drops a device and makes a fresh object for the same camera in one listing
// deletes the old object afterwards, so the old record must go as a removal and the new object
// be offered. Without such a lister nothing changes: one object per camera.
//
// Record is a struct { bool seen; Device* device; }; the caller owns the records (made here
// with new, deleted here when their device leaves). Answers whether the tracked set changed.
template <class Record, class Device, class Listener>
bool DiffDeviceListing(IVexaList<Device*>& listed, VexaList<Listener*>& listeners,
                       VexaList<Record*>& tracked, bool openDevices)
{
    for (int i = 0; i < tracked.Count(); ++i)
        tracked.Get(i)->seen = false;

    bool changed = false;
    for (int i = 0; i < listed.Count(); ++i) {
        Device* device = listed.Get(i);
        Record* known = nullptr;
        for (int k = 0; k < tracked.Count() && known == nullptr; ++k) {
            if (tracked.Get(k)->device == device)
                known = tracked.Get(k);
        }
        if (known != nullptr) {
            known->seen = true;
            continue;
        }
        if (device->IsOpen())
            continue;
        if (openDevices && !device->Open())
            continue;
        bool taken = false;
        for (int l = 0; l < listeners.Count() && !taken; ++l) {
            if (listeners.Get(l)->AddDevice(device)) {
                tracked.Add(new Record{true, device});
                taken = true;
                changed = true;
            }
        }
        if (!taken && openDevices)
            device->Close();
    }

    for (int i = tracked.Count() - 1; i >= 0; --i) {
        Record* record = tracked.Get(i);
        if (record->seen)
            continue;
        for (int l = 0; l < listeners.Count(); ++l)
            listeners.Get(l)->RemoveDevice(record->device);
        tracked.RemoveAt(i);
        delete record;
        changed = true;
    }
    return changed;
}

} // namespace VexaCore
