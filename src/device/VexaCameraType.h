#pragma once

namespace VexaCore {

// The camera family handed to the part factories. The numbers are the families' own and are
// part of the factories' contract; VexaUSBDeviceType numbers the same families differently and
// the two are never converted into each other. Factories treat any value they do not list as
// CameraTypeVym.
enum class VexaCameraType : int
{
    CameraTypeWrapper = 0,  // remote and legacy-library cameras
    CameraTypeVym = 1,      // also the default
    CameraTypeZelk = 3,
    CameraTypeBrivo = 5,
    CameraTypeSciCam = 7,
    CameraTypeSonySci = 8,
};

} // namespace VexaCore
