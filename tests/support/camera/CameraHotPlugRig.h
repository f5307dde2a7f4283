#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "camera/managers/CorvanHandleGenerator.h"
#include "camera/managers/VexaCameraManager.h"
#include "camera/managers/VexaCameraManagerFlyCapture.h"
#include "camera/managers/VexaCameraManagerSkylo.h"
#include "camera/managers/VexaCameraManagerUSB1.h"
#include "device/detect/USBDetectorConsole.h"
#include "device/flycapture/FlyCaptureDeviceLister.h"
#include "device/flycapture/FlyCaptureDeviceManager.h"
#include "device/flycapture/FlyCaptureWrapper.h"
#include "device/flycapture/IFlyCaptureDevice.h"
#include "device/flycapture/IFlyCaptureDeviceListener.h"
#include "device/legacy/IUSB1Device.h"
#include "device/legacy/IUSB1DeviceListener.h"
#include "device/legacy/USB1DeviceLister.h"
#include "device/legacy/USB1DeviceManager.h"
#include "device/legacy/USB1Wrapper.h"
#include "device/usb/ILibUSBDevice.h"
#include "device/usb/ILibUSBDeviceListener.h"
#include "device/usb/LibUSBDeviceFilterStandard.h"
#include "device/usb/LibUSBDeviceListerWindows.h"
#include "device/usb/LibUSBDeviceManager.h"
#include "device/usb/LibUSBStandard.h"
#include "remote/devices/ISkyloDevice.h"
#include "remote/devices/ISkyloDeviceListener.h"
#include "remote/devices/SkyloDeviceLister.h"
#include "remote/devices/SkyloDeviceManager.h"
#include "remote/wrapper/SkyloWrapper.h"
#include "sim/flycapture/SimFlyCaptureBackend.h"
#include "sim/legacy/SimCorvanLibrary.h"
#include "sim/remote/SimRemoteCameras.h"
#include "sim/remote/SimRemoteService.h"
#include "sim/usb/SimLibUSB.h"
#include "sim/usb/SimLibUSBFunctions.h"
#include "sim/usb/SimUsbBus.h"
#include "support/flycapture/ScopedFlyCaptureBackend.h"
#include "support/remote/SkyloWrapperTestAccess.h"

namespace VexaTest {

// A device listener registered after a transport's camera manager: it takes nothing, so it is
// offered only what the camera manager refused, and it hears every removal after the camera
// manager did, while the device object still lives. Each removal is recorded with what the
// device and the camera manager showed at that moment.
template <class Listener, class Device>
class RemovalWitness : public Listener
{
public:
    struct Removal
    {
        Device* device;
        bool deviceOpen;   // the device's IsOpen
        bool cameraListed;   // the camera manager still finds a camera of the device
    };
    using Finder = std::function<bool(Device*)>;

    explicit RemovalWitness(Finder cameraListed) : cameraListed_(std::move(cameraListed)) {}

    bool AddDevice(Device* device) override
    {
        refused.push_back(device);
        return false;
    }
    bool RemoveDevice(Device* device) override
    {
        removals.push_back({device, device->IsOpen(), cameraListed_(device)});
        return false;
    }
    // The removals of device (compared by address: only within the cycle that reported it).
    int RemovalsOf(Device* device) const
    {
        int n = 0;
        for (const Removal& removal : removals)
            n += removal.device == device ? 1 : 0;
        return n;
    }

    std::vector<Device*> refused;
    std::vector<Removal> removals;

private:
    Finder cameraListed_;
};

// The system's hot-plug graph over simulators, as the device registry wires it: a real
// USBDetectorConsole over the simulated bus; the libusb lister (LibUSBDeviceListerWindows, the
// test camera allowed, over the system's LibUSBStandard on the bus) and LibUSBDeviceManager;
// the legacy lister and manager over the simulated legacy library (the legacy camera's plugs
// mirrored on the bus, so the detector counts them; absent cameras kept, as the registry's
// flags have it); the FlyCapture lister (dropping absent cameras) and manager over the
// simulated FlyCapture2 bus (mirrored too); the remote lister and manager over a SkyloWrapper
// connected on loopback to a simulated remote service, whose keep-alive polls run one at a time
// when Cycle lets one through. Every device manager opens a device before it offers it, and
// has the matching camera manager as its listener, then a RemovalWitness; the four camera
// managers share one CorvanHandleGenerator (first handle 101).
//
// Threads: the rig's own calls belong to one thread (the test's), which is where every cycle,
// camera construction and unplug runs; a ScopedSleepRecorder on it therefore takes every
// fixed wait of a creation or an unplug.
//
// Ownership and order: borrows the bus, which must outlive it. The destructor shuts the camera
// managers down (Shutdown), then deletes them, the device managers and the listers (which
// delete the devices), the remote wrapper, the service (checking that it saw no violation),
// the FlyCapture and legacy simulators (which unplug their mirrors) and the detector, so that
// the bus's teardown checks find nothing left.
class CameraHotPlugRig
{
public:
    static constexpr uint16_t LegacyMirrorVID = 0x1278;
    static constexpr uint16_t LegacyMirrorPID = 0x0507;
    static constexpr uint16_t FlyCaptureMirrorVID = 0x1E10;
    static constexpr uint16_t FlyCaptureMirrorPID = 0x3300;
    static constexpr int WaitMs = 20000;   // only a failure waits this long

    explicit CameraHotPlugRig(VexaSim::SimUsbBus& bus);
    ~CameraHotPlugRig();
    CameraHotPlugRig(const CameraHotPlugRig&) = delete;
    CameraHotPlugRig& operator=(const CameraHotPlugRig&) = delete;

    // False (with the reason in Problem) when a part of the graph could not be set up.
    bool Ready() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

    // One cycle of every device manager that sees a change, in the registry's order: libusb,
    // FlyCapture, legacy, remote; one keep-alive poll of the remote wrapper runs first, so that
    // the remote lister sees the service's count of now.
    void Cycle();

    // The detector's count of arrivals and removals, and a wait until it reaches target.
    int ChangeCount() { return detector_->ChangeCount(); }
    bool AwaitChangeCount(int target);

    // --- The foreign kinds ---
    // A FlyCapture camera with the system's identity leaf, plugged on the FlyCapture2 bus (and
    // its mirror on the USB bus).
    void PlugFlyCapture(unsigned serial);
    void UnplugFlyCapture(unsigned serial) { flySim.Unplug(serial); }
    // A legacy camera in a slot of the library, whose next open answers handle.
    bool PlugLegacy(int slot, const std::string& name, const std::string& serial,
                    std::uintptr_t handle);
    bool UnplugLegacy(int slot) { return legacySim.Unplug(slot); }
    // A camera behind the remote service at index, with that service handle.
    void PlugRemote(int index, const std::string& name, const std::string& serial, uint32_t handle);
    void UnplugRemote(int index) { remoteCameras_->RemoveDevice(index); }
    // The requests of method the service saw whose payload starts with word (an index or a
    // handle).
    size_t RemoteRequests(int method, uint32_t word) const;

    // The camera managers' Shutdown, libusb, FlyCapture, legacy, remote; only the first call
    // does anything.
    void Shutdown();

    VexaSim::SimUsbBus& bus;

private:
    std::string problem_;
    bool shutDown_ = false;

    // --- Under the graph: libusb, detector, simulators (made first, gone last) ---
    VexaSim::SimLibUSB detectorUsb_;
    VexaSim::SimLibUSBFunctions functions_;

public:
    VexaCore::LibUSBStandard usb;

private:
    std::unique_ptr<VexaCore::USBDetectorConsole> detector_;

public:
    VexaSim::SimCorvanLibrary legacySim;
    VexaCore::USB1Wrapper legacyWrapper;
    VexaSim::SimFlyCaptureBackend flySim;

private:
    ScopedFlyCaptureBackend flyInstalled_{&flySim};

public:
    VexaCore::FlyCaptureWrapper flyWrapper;
    VexaSim::SimRemoteService service;

private:
    std::unique_ptr<VexaSim::SimRemoteCameras> remoteCameras_;

public:
    std::unique_ptr<VexaCore::SkyloWrapper> skylo;

private:
    std::unique_ptr<KeepAliveProbe> keepAlive_;

public:
    // --- The graph ---
    VexaCore::LibUSBDeviceFilterStandard filter;
    std::unique_ptr<VexaCore::LibUSBDeviceListerWindows> usbLister;
    std::unique_ptr<VexaCore::LibUSBDeviceManager> usbDevices;
    std::unique_ptr<VexaCore::FlyCaptureDeviceLister> flyLister;
    std::unique_ptr<VexaCore::FlyCaptureDeviceManager> flyDevices;
    std::unique_ptr<VexaCore::USB1DeviceLister> legacyLister;
    std::unique_ptr<VexaCore::USB1DeviceManager> legacyDevices;
    std::unique_ptr<VexaCore::SkyloDeviceLister> remoteLister;
    std::unique_ptr<VexaCore::SkyloDeviceManager> remoteDevices;

    VexaCore::CorvanHandleGenerator generator;
    std::unique_ptr<VexaCore::VexaCameraManager> cameras;
    std::unique_ptr<VexaCore::VexaCameraManagerFlyCapture> flyCameras;
    std::unique_ptr<VexaCore::VexaCameraManagerUSB1> legacyCameras;
    std::unique_ptr<VexaCore::VexaCameraManagerSkylo> remoteCameras;

    std::unique_ptr<RemovalWitness<VexaCore::ILibUSBDeviceListener, VexaCore::ILibUSBDevice>>
        usbWitness;
    std::unique_ptr<
        RemovalWitness<VexaCore::IFlyCaptureDeviceListener, VexaCore::IFlyCaptureDevice>>
        flyWitness;
    std::unique_ptr<RemovalWitness<VexaCore::IUSB1DeviceListener, VexaCore::IUSB1Device>>
        legacyWitness;
    std::unique_ptr<RemovalWitness<VexaCore::ISkyloDeviceListener, VexaCore::ISkyloDevice>>
        remoteWitness;

private:
    bool Fail(const std::string& problem);
    void StartDetector();
    void StartRemote();
    void BuildGraph();
};

}   // namespace VexaTest
