/*
 * Builds a complete camera hot-plug set-up over simulated USB, FlyCapture, legacy and remote
 * sources. For each source a lister finds devices, a device manager tracks them, and a camera
 * manager and a removal witness listen to it. Tests plug a simulated camera, wait for the
 * detector's change count where needed, and call Cycle() to run all sources once. Problems during
 * set-up are kept as text instead of thrown, and without a listening service the remote branch is
 * left out. The parts refer to each other by raw pointer, so the order of building and tearing
 * down matters.
 */
#include "support/camera/CameraHotPlugRig.h"

#include <chrono>

#include <gtest/gtest.h>

#include "sim/remote/SimRemoteDevice.h"
#include "sim/usb/SimUsbTypes.h"

namespace VexaTest {

using namespace VexaCore;

namespace {

constexpr int KeepAliveWatchdogMs = 5000;
// The identity leaf the system accepts on a FlyCapture camera.
constexpr const char* OstraIdentity = "1234744D";
constexpr unsigned OstraIdentityWords = 3;

// The int32 at the start of a remote request's payload: the index or the handle it names.
uint32_t FirstWord(const VexaSim::SimRemoteRequest& request)
{
    // Read as little-endian: 04 01 00 00 gives 0x104. Bytes missing from a short payload count as
    // zero, so an empty payload gives 0 and looks the same as index 0.
    uint32_t value = 0;
    for (size_t i = 0; i < 4 && i < request.payload.size(); ++i)
        value |= static_cast<uint32_t>(request.payload[i]) << (8 * i);
    return value;
}

}   // namespace

CameraHotPlugRig::CameraHotPlugRig(VexaSim::SimUsbBus& bus_)
    : bus(bus_),
      detectorUsb_(bus_),
      functions_(bus_),
      usb(functions_.Table()),
      legacyWrapper(VexaSim::SimCorvanLibrary::FullPath())
{
    StartDetector();
    legacyWrapper.Init();
    legacySim.MirrorOnto(&bus, LegacyMirrorVID, LegacyMirrorPID);
    flySim.MirrorOnto(&bus, FlyCaptureMirrorVID, FlyCaptureMirrorPID);
    StartRemote();
    BuildGraph();
}

void CameraHotPlugRig::StartDetector()
{
    // The detector counts nothing until its thread has registered its hot-plug callback; its
    // first event pump shows that it has.
    VexaSim::SimGate pumping = bus.Gate({VexaSim::SimCallKind::HandleEvents}, false);
    detector_ = std::make_unique<USBDetectorConsole>(&detectorUsb_, false);
    if (!pumping.WaitEntered(1))
        Fail("the detector never pumped its events");
}

void CameraHotPlugRig::StartRemote()
{
    remoteCameras_ = std::make_unique<VexaSim::SimRemoteCameras>(service);
    // Port 0 leaves the choice of port open; the wrapper is given the actual one from Port()
    // below.
    if (!service.Start(0)) {
        Fail("the simulated remote service could not listen");
        // Leaves skylo null, which is how the later steps know that there is no remote branch.
        return;
    }
    skylo = std::make_unique<SkyloWrapper>();
    keepAlive_ = std::make_unique<KeepAliveProbe>(*skylo, true);
    SkyloWrapperTestAccess::MoveThrottleBack(*skylo);
    skylo->SetConnection("127.0.0.1", service.Port());
    if (!SkyloWrapperTestAccess::Client(*skylo).IsConnected())
        Fail("the remote wrapper did not connect");
}

void CameraHotPlugRig::BuildGraph()
{
    filter.SetAllowTestCamera(true);
    usbLister = std::make_unique<LibUSBDeviceListerWindows>(detector_.get(), &usb, &filter, false);
    usbDevices = std::make_unique<LibUSBDeviceManager>(usbLister.get(), true);
    flyLister = std::make_unique<FlyCaptureDeviceLister>(detector_.get(), &flyWrapper, true);
    flyDevices = std::make_unique<FlyCaptureDeviceManager>(flyLister.get(), true);
    legacyLister = std::make_unique<USB1DeviceLister>(detector_.get(), &legacyWrapper, false);
    legacyDevices = std::make_unique<USB1DeviceManager>(legacyLister.get(), true);
    // Without a wrapper the remote lister and managers stay null, and later uses of them check for
    // that.
    if (skylo != nullptr) {
        remoteLister = std::make_unique<SkyloDeviceLister>(skylo.get(), false);
        remoteDevices = std::make_unique<SkyloDeviceManager>(remoteLister.get(), true);
    }

    cameras = std::make_unique<VexaCameraManager>(&generator);
    flyCameras = std::make_unique<VexaCameraManagerFlyCapture>(&generator);
    legacyCameras = std::make_unique<VexaCameraManagerUSB1>(&generator, &legacyWrapper);
    if (skylo != nullptr)
        remoteCameras = std::make_unique<VexaCameraManagerSkylo>(&generator, skylo.get());

    // Each witness is given a way to ask its camera manager whether it still has a camera for a
    // device.
    usbWitness = std::make_unique<RemovalWitness<ILibUSBDeviceListener, ILibUSBDevice>>(
        [this](ILibUSBDevice* device) { return cameras->FindCamera(device) != nullptr; });
    flyWitness = std::make_unique<RemovalWitness<IFlyCaptureDeviceListener, IFlyCaptureDevice>>(
        [this](IFlyCaptureDevice* device) { return flyCameras->FindCamera(device) != nullptr; });
    legacyWitness = std::make_unique<RemovalWitness<IUSB1DeviceListener, IUSB1Device>>(
        [this](IUSB1Device* device) { return legacyCameras->FindCamera(device) != nullptr; });
    // This lookup does not check remoteCameras for null. That holds because the witness is
    // registered only when the remote device manager exists, and the camera manager is created
    // under the same condition.
    remoteWitness = std::make_unique<RemovalWitness<ISkyloDeviceListener, ISkyloDevice>>(
        [this](ISkyloDevice* device) { return remoteCameras->FindCamera(device) != nullptr; });

    // In each pair the camera manager is registered before the witness that queries it; keep that
    // order when adding a source.
    usbDevices->AddListener(cameras.get(), false);
    usbDevices->AddListener(usbWitness.get(), false);
    flyDevices->AddListener(flyCameras.get(), false);
    flyDevices->AddListener(flyWitness.get(), false);
    legacyDevices->AddListener(legacyCameras.get(), false);
    legacyDevices->AddListener(legacyWitness.get(), false);
    if (remoteDevices != nullptr) {
        remoteDevices->AddListener(remoteCameras.get(), false);
        remoteDevices->AddListener(remoteWitness.get(), false);
    }
}

// Takes the graph down from the users to what they use: camera managers, then each device manager
// before its lister, then the remote connection, and the detector only when no lister points at it
// any longer.
CameraHotPlugRig::~CameraHotPlugRig()
{
    Shutdown();
    remoteCameras.reset();
    legacyCameras.reset();
    flyCameras.reset();
    cameras.reset();

    remoteDevices.reset();
    remoteLister.reset();
    legacyDevices.reset();
    legacyLister.reset();
    flyDevices.reset();
    flyLister.reset();
    usbDevices.reset();
    usbLister.reset();

    // The probe was built on the wrapper but is destroyed after it, so it is detached first.
    if (keepAlive_ != nullptr)
        keepAlive_->Detach();
    if (skylo != nullptr)
        skylo->Shutdown(true);
    skylo.reset();
    keepAlive_.reset();
    remoteCameras_.reset();
    service.Stop();
    // Read after Stop(), so violations from the closing phase count as well; each one fails the
    // test that is running.
    for (const auto& violation : service.Violations())
        ADD_FAILURE() << "remote service violation: " << violation.reason;

    detector_.reset();
    usb.Shutdown();
}

// Keeps only the first problem, since later ones are often just its consequences. The constant
// false lets a caller fail and return in one statement.
bool CameraHotPlugRig::Fail(const std::string& problem)
{
    if (problem_.empty())
        problem_ = problem;
    return false;
}

// Runs one keep-alive pass before the device managers, so the remote side has had its turn when
// its devices are cycled.
void CameraHotPlugRig::Cycle()
{
    if (keepAlive_ != nullptr && !keepAlive_->RunOnePass(KeepAliveWatchdogMs))
        Fail("the remote wrapper's keep-alive did not run");
    usbDevices->Cycle(true);
    flyDevices->Cycle(true);
    legacyDevices->Cycle(true);
    if (remoteDevices != nullptr)
        remoteDevices->Cycle(true);
}

// The target is a total, not a number of further changes, so take the current count before
// plugging and add to it. Waiting goes in slices of 100 ms, and the count is checked once more at
// the end, so a change in the last slice still counts.
bool CameraHotPlugRig::AwaitChangeCount(int target)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitMs);
    while (detector_->ChangeCount() < target && std::chrono::steady_clock::now() < deadline)
        detector_->WaitForDeviceChanged(100);
    return detector_->ChangeCount() >= target;
}

void CameraHotPlugRig::PlugFlyCapture(unsigned serial)
{
    flySim.AddCamera(serial);
    // The leaf is set by serial number, so the camera has to be added first.
    flySim.SetIdentityLeaf(serial, OstraIdentity, OstraIdentityWords);
}

bool CameraHotPlugRig::PlugLegacy(int slot, const std::string& name, const std::string& serial,
                                  std::uintptr_t handle)
{
    // The handle applies to the next plug, so it must be set before Plug().
    legacySim.SetNextHandle(handle);
    return legacySim.Plug(slot, name, serial);
}

void CameraHotPlugRig::PlugRemote(int index, const std::string& name, const std::string& serial,
                                  uint32_t handle)
{
    VexaSim::SimRemoteDevice device;
    device.name = name;
    device.serial = serial;
    device.handle = handle;
    remoteCameras_->SetDevice(index, device);
}

size_t CameraHotPlugRig::RemoteRequests(int method, uint32_t word) const
{
    size_t n = 0;
    // The conditional covers the whole "and" expression: a request adds 1 only if both its method
    // and its first payload word match.
    for (const VexaSim::SimRemoteRequest& request : service.Requests())
        n += request.methodId == method && FirstWord(request) == word ? 1 : 0;
    return n;
}

// May be called by a test and again by the destructor; the flag turns the second call into a
// no-op. The null checks cover a remote branch that was never built.
void CameraHotPlugRig::Shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    if (cameras != nullptr)
        cameras->Shutdown();
    if (flyCameras != nullptr)
        flyCameras->Shutdown();
    if (legacyCameras != nullptr)
        legacyCameras->Shutdown();
    if (remoteCameras != nullptr)
        remoteCameras->Shutdown();
}

}   // namespace VexaTest
