/*
 * Guards one shared FlyCapture2 bus manager with initialised_: Init sets flag and pointer
 * together, Shutdown clears both, and the calls that use the bus test the flag before they touch
 * the pointer. A caller runs Init, counts the cameras, then reads serials and creates devices by
 * index.
 */
#include "device/flycapture/FlyCaptureWrapper.h"

#include "core/diagnostics/DebugHelper.h"
#include "device/flycapture/FlyCaptureDevice.h"
#include "platform/flycapture/BusManager.h"

namespace VexaCore {

FlyCaptureWrapper::FlyCaptureWrapper()
{
    DebugHelper::App()->WriteLine("FlyCaptureWrapper");
}

FlyCaptureWrapper::~FlyCaptureWrapper()
{
    Shutdown();
}

void FlyCaptureWrapper::Init()
{
    DebugHelper::App()->WriteLine("FlyCaptureWrapper - Init");
    if (initialised_)
        return;
    busManager_ = std::make_shared<FlyCapture2::BusManager>();
    ++busManagersMade_;
    initialised_ = true;
}

void FlyCaptureWrapper::Shutdown()
{
    if (!initialised_)
        return;
    busManager_.reset();
    // Clearing the flag along with the pointer lets the next Init build a new manager and makes a
    // second Shutdown, such as the destructor's, return at once.
    initialised_ = false;
}

int FlyCaptureWrapper::NmrCameras()
{
    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("FlyCaptureWrapper - NmrCameras");
    if (!initialised_)
        return 0;
    unsigned count = 0;
    busManager_->GetNumOfCameras(&count);
    log->WriteLine("FlyCaptureWrapper - NmrCameras %d", static_cast<int>(count));
    return static_cast<int>(count);
}

bool FlyCaptureWrapper::GetCameraSerialNumberFromIndex(int index, unsigned* serial)
{
    // A negative index is turned away before the cast, which would make 4294967295 of -1.
    if (!initialised_ || index < 0)
        return false;
    return busManager_->GetCameraSerialNumberFromIndex(static_cast<unsigned>(index), serial).IsOk();
}

IManageabeFlyCaptureDevice* FlyCaptureWrapper::CreateFlyCaptureDevice(int index, unsigned serial)
{
    if (!initialised_ || index < 0)
        return nullptr;
    FlyCapture2::PGRGuid guid;
    busManager_->GetCameraFromIndex(static_cast<unsigned>(index), &guid);
    return new FlyCaptureDevice(guid, busManager_, serial);
}

} // namespace VexaCore
