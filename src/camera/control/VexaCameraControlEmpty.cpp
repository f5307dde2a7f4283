/*
 * Answers the sensor commands with empty bodies and fixed results; the class has no fields, so
 * calls share nothing and need no order.
 */
#include "camera/control/VexaCameraControlEmpty.h"

namespace VexaCore {

// constinit rejects run-time initialisation, so other files' static constructors can already use
// App.
constinit VexaCameraControlEmpty VexaCameraControlEmpty::App;

void VexaCameraControlEmpty::ClearVReg()
{}

void VexaCameraControlEmpty::EnableAmplifier(bool)
{}

void VexaCameraControlEmpty::ShutdownThreadBasedObjects()
{}

bool VexaCameraControlEmpty::StartManualExposure(bool)
{
    return false;
}

void VexaCameraControlEmpty::ClearCCD(bool)
{}

bool VexaCameraControlEmpty::SendReadCCD(IVexaCameraExposureDetails*, float, bool, bool, bool, bool)
{
    return false;
}

void VexaCameraControlEmpty::CleanUpAfterCancel()
{}

}   // namespace VexaCore
