/*
 * Compile-time checks come first and fix what the enums and the callback type may be: no implicit
 * conversion between them or from int, and a known width. One runtime test then compares a table
 * of enumerators with numbers written out by hand. The two halves share no state. A number or type
 * changed in a header therefore fails here, either as a build error or as a failed row that names
 * the enumerator.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "camera/CameraColourType.h"
#include "camera/ClearVRegMode.h"
#include "camera/FastModeCallback.h"
#include "core/CorvanTypes.h"
#include "device/VexaCameraType.h"
#include "device/usb/VexaUSBDeviceType.h"
#include "exposure/threads/ExposureState.h"

using namespace VexaCore;

namespace {

// The camera family and the device type number the same families differently (Vym 1 and 3,
// Zelk 3 and 4, ...): a silent conversion either way would hand a factory the wrong family.
static_assert(!std::is_convertible_v<VexaCameraType, VexaUSBDeviceType>);
static_assert(!std::is_convertible_v<VexaUSBDeviceType, VexaCameraType>);
// C++ never converts an int to an enum implicitly, so these six hold as long as the types stay
// enums. They fail to compile if one becomes an alias for int or a class that can be built from an
// int.
static_assert(!std::is_convertible_v<int, VexaCameraType>);
static_assert(!std::is_convertible_v<int, VexaUSBDeviceType>);
static_assert(!std::is_convertible_v<int, CameraColourType>);
static_assert(!std::is_convertible_v<int, ClearVRegMode>);
static_assert(!std::is_convertible_v<int, ExposureState>);
static_assert(!std::is_convertible_v<int, CORVANCONNECTIONSTATE>);

// Sent as 32-bit values to hosts and over the remote link.
static_assert(sizeof(CORVANCONNECTIONSTATE) == 4);
// Unlike the size check above, these also pin signedness: an unsigned 32-bit underlying type would
// be rejected.
static_assert(std::is_same_v<std::underlying_type_t<VexaCameraType>, int>);
static_assert(std::is_same_v<std::underlying_type_t<VexaUSBDeviceType>, int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<CameraColourType>, int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<ClearVRegMode>, int32_t>);
static_assert(std::is_same_v<std::underlying_type_t<ExposureState>, int32_t>);

// Compares the whole pointer type, so a changed return type, parameter type or parameter count
// stops the build, even where a call through the pointer would still compile.
static_assert(
    std::is_same_v<FastModeCallback, void (*)(void*, int, int, int, int, int, int, void*)>);

struct Enumerator
{
    // Printed when the row fails, since the two numbers alone would not tell which enumerator
    // moved.
    const char* name;
    int64_t value;
    int64_t expected;
};

// For the enums whose enumerators are passed through an explicit cast. Widening from 32 to 64 bits
// loses nothing, negative numbers included.
template <class E>
int64_t Value(E e)
{
    return static_cast<int64_t>(e);
}

}   // namespace

TEST(CameraTypes, EveryEnumeratorHasItsNumber)
{
    // The numbers are literals, not taken from the enums, so inserting an enumerator that shifts
    // later ones is caught. Gaps are intended to stay: CameraTypeVym is 1 and CameraTypeZelk is 3.
    // A new enumerator is checked only once it has a row here.
    const std::vector<Enumerator> table = {
        {"CORVAN_CONNECTING", CORVAN_CONNECTING, 1},
        {"CORVAN_CONNECTED", CORVAN_CONNECTED, 2},
        {"CORVAN_DISCONNECTED", CORVAN_DISCONNECTED, 4},
        {"CORVAN_REMOVED", CORVAN_REMOVED, 5},
        {"CameraTypeWrapper", Value(VexaCameraType::CameraTypeWrapper), 0},
        {"CameraTypeVym", Value(VexaCameraType::CameraTypeVym), 1},
        {"CameraTypeZelk", Value(VexaCameraType::CameraTypeZelk), 3},
        {"CameraTypeBrivo", Value(VexaCameraType::CameraTypeBrivo), 5},
        {"CameraTypeSciCam", Value(VexaCameraType::CameraTypeSciCam), 7},
        {"CameraTypeSonySci", Value(VexaCameraType::CameraTypeSonySci), 8},
        {"USBDeviceTypeFX3", USBDeviceTypeFX3, 1},
        {"USBDeviceTypeFlyCapture", USBDeviceTypeFlyCapture, 2},
        {"USBDeviceTypeVym", USBDeviceTypeVym, 3},
        {"USBDeviceTypeZelk", USBDeviceTypeZelk, 4},
        {"USBDeviceTypeBrivo", USBDeviceTypeBrivo, 5},
        {"USBDeviceTypeSciCam", USBDeviceTypeSciCam, 6},
        {"USBDeviceTypeSonySci", USBDeviceTypeSonySci, 7},
        {"USBDeviceTypeTestCamera", USBDeviceTypeTestCamera, 8},
        {"USBDeviceTypeUSB1", USBDeviceTypeUSB1, 9},
        {"USBDeviceTypeSkylo", USBDeviceTypeSkylo, 10},
        {"USBDeviceTypeUnknown", USBDeviceTypeUnknown, 11},
        {"CameraColourType::Undetermined", Value(CameraColourType::Undetermined), 0},
        {"CameraColourType::Monochrome", Value(CameraColourType::Monochrome), 1},
        {"CameraColourType::Colour", Value(CameraColourType::Colour), 2},
        {"ClearVRegMode::Never", Value(ClearVRegMode::Never), 0},
        {"ClearVRegMode::Always", Value(ClearVRegMode::Always), 1},
        {"ClearVRegMode::LongExposures", Value(ClearVRegMode::LongExposures), 2},
        {"ExposureState::Idle", Value(ExposureState::Idle), 0},
        {"ExposureState::Waiting", Value(ExposureState::Waiting), 1},
        {"ExposureState::Exposing", Value(ExposureState::Exposing), 2},
        {"ExposureState::Downloading", Value(ExposureState::Downloading), 3},
        {"ExposureState::Aborting", Value(ExposureState::Aborting), 4},
        {"ExposureState::TriggeredDownload", Value(ExposureState::TriggeredDownload), 5},
    };
    // EXPECT_EQ carries on after a mismatch, so one run lists all the rows that differ.
    for (const Enumerator& e : table)
        EXPECT_EQ(e.value, e.expected) << e.name;
}
