/*
 * Fits a camera that needs no sensor commands into the shared frame: its steps do nothing, yet the
 * read-out reports success.
 */
#include "camera/control/VexaCameraControlOstra.h"

namespace VexaCore {

VexaCameraControlOstra::VexaCameraControlOstra(IVexaCameraDetails* details, ICameraIO* io,
                                               IFlyCaptureDevice* device, int triggerRegister)
    : VexaCameraControlBase(details, io), device_(device), triggerRegister_(triggerRegister)
{}

void VexaCameraControlOstra::DoClearCCD(bool)
{}

void VexaCameraControlOstra::DoClearVReg()
{}

void VexaCameraControlOstra::DoEnableAmplifier(bool)
{}

bool VexaCameraControlOstra::DoSendReadCCD(const ReadCCDDetails&)
{
    // True lets DoSendReadCCDWithDelay go on to its wait, so the call still lasts the exposure
    // time.
    return true;
}

void VexaCameraControlOstra::DoCleanUpAfterCancel()
{}

}   // namespace VexaCore
