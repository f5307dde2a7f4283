#include "device/flycapture/FlyCaptureDeviceLister.h"

#include "core/diagnostics/DebugHelper.h"
#include "device/detect/IUSBDetector.h"
#include "device/flycapture/IFlyCaptureWrapper.h"
#include "device/flycapture/IManageabeFlyCaptureDevice.h"

namespace VexaCore {

FlyCaptureDeviceLister::FlyCaptureDeviceLister(IUSBDetector* detector,
                                               IFlyCaptureWrapper* wrapper, bool dropAbsent)
    : detector_(detector), wrapper_(wrapper), dropAbsent_(dropAbsent)
{
}

FlyCaptureDeviceLister::~FlyCaptureDeviceLister()
{
    FreeDevices();
    for (int i = 0; i < known_.Count(); ++i) {
        known_.Get(i)->Shutdown();
        delete known_.Get(i);
    }
    known_.Clear();
    listed_.Clear();
}

bool FlyCaptureDeviceLister::NeedsRefresh()
{
    return detector_->ChangeCount() != lastChangeCount_;
}

IVexaList<IFlyCaptureDevice*>* FlyCaptureDeviceLister::ObtainDevices()
{
    wrapper_->Init();
    const int changeCount = detector_->ChangeCount();
    if (changeCount != lastChangeCount_) {
        lastChangeCount_ = changeCount;
        Probe();
    }
    listed_.Clear();
    for (int i = 0; i < known_.Count(); ++i)
        listed_.Add(known_.Get(i));
    return &listed_;
}

void FlyCaptureDeviceLister::Probe()
{
    if (dropAbsent_) {
        for (int i = known_.Count() - 1; i >= 0; --i) {
            IManageabeFlyCaptureDevice* device = known_.Get(i);
            if (device->IsPresent())
                continue;
            device->Shutdown();
            known_.RemoveAt(i);
            dropped_.Add(device);
        }
    }
    const int count = wrapper_->NmrCameras();
    DebugHelper::App()->WriteLine("FlyCaptureNmrDevice: %d", count);
    for (int index = 0; index < count; ++index) {
        unsigned serial = 0;
        if (!wrapper_->GetCameraSerialNumberFromIndex(index, &serial) || IsKnown(serial))
            continue;
        IManageabeFlyCaptureDevice* device = wrapper_->CreateFlyCaptureDevice(index, serial);
        if (device != nullptr)
            known_.Add(device);
    }
}

bool FlyCaptureDeviceLister::IsKnown(unsigned serial) const
{
    for (int i = 0; i < known_.Count(); ++i) {
        if (known_.Get(i)->SerialNumber() == static_cast<int>(serial))
            return true;
    }
    return false;
}

void FlyCaptureDeviceLister::FreeDevices()
{
    for (int i = 0; i < dropped_.Count(); ++i)
        delete dropped_.Get(i);
    dropped_.Clear();
}

} // namespace VexaCore
