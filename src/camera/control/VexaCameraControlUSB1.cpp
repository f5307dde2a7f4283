/*
 * Passes the vertical-register clear and the amplifier switch straight to the legacy wrapper with
 * the stored handle, while the other steps return at once.
 */
#include "camera/control/VexaCameraControlUSB1.h"

#include "device/legacy/IUSB1Wrapper.h"

namespace VexaCore {

VexaCameraControlUSB1::VexaCameraControlUSB1(void* handle, IUSB1Wrapper* wrapper)
    : handle_(handle), wrapper_(wrapper)
{}

void VexaCameraControlUSB1::ClearVReg()
{
    wrapper_->ClearVRegs(handle_);
}

void VexaCameraControlUSB1::EnableAmplifier(bool on)
{
    wrapper_->SetAmplifierSwitched(handle_, on);
}

void VexaCameraControlUSB1::ShutdownThreadBasedObjects()
{}

bool VexaCameraControlUSB1::StartManualExposure(bool)
{
    return false;
}

void VexaCameraControlUSB1::ClearCCD(bool)
{}

bool VexaCameraControlUSB1::SendReadCCD(IVexaCameraExposureDetails*, float, bool, bool, bool, bool)
{
    // No command goes out and the arguments are unused, so false is the fixed answer, not the
    // outcome of a transfer.
    return false;
}

void VexaCameraControlUSB1::CleanUpAfterCancel()
{}

}   // namespace VexaCore
