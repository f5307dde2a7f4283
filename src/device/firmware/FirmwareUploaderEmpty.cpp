/*
 * Stands in as an uploader that ignores its path and reports NoFunction, yet still fires the event
 * so that listeners hear of the attempt.
 */
#include "device/firmware/FirmwareUploaderEmpty.h"

#include "core/events/EventHandler.h"
#include "device/firmware/FirmwareUploaderBase.h"

namespace VexaCore {

namespace {

EventHandler& UploadedEvent()
{
    // Kept out of the class so that App can be constant-initialised.
    static EventHandler event;
    return event;
}

} // namespace

constinit FirmwareUploaderEmpty FirmwareUploaderEmpty::App;

bool FirmwareUploaderEmpty::CanUploadFirmware()
{
    return false;
}

int FirmwareUploaderEmpty::UploadFirmware(const char* path)
{
    int result = DoUploadFirmware(path);
    UploadedEvent().Fire();
    return result;
}

IEventHandler* FirmwareUploaderEmpty::FirmwareUploaded()
{
    return &UploadedEvent();
}

int FirmwareUploaderEmpty::DoUploadFirmware(const char*)
{
    return FirmwareUploaderBase::NoFunction;
}

} // namespace VexaCore
