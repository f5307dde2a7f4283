#pragma once

namespace VexaCore::FlyCapture2 {

// The records that FlyCapture2 calls read and write. Every field starts at zero (false,
// the first enumerator), so a record made with {} is a zeroed record.

// The camera properties that the system sets; the numbers are the bus standard's.
enum class PropertyType : int
{
    Brightness = 0,
    AutoExposure = 1,
    Gamma = 6,
    Shutter = 12,
    Gain = 13,
    FrameRate = 16
};

// Pixel formats of a Format-7 image: 16 bits per pixel, either grey levels or the raw colour
// mosaic.
enum class PixelFormat : unsigned
{
    Unspecified = 0,
    Mono16 = 1,
    Raw16 = 2
};

// The Format-7 (free geometry) modes: 0 the whole sensor, 1 binned by 2 in both directions,
// 2 binned by 2 vertically.
enum class Mode : int
{
    Mode0 = 0,
    Mode1 = 1,
    Mode2 = 2
};

// How frames are queued between the camera and RetrieveBuffer: DropFrames keeps the newest.
enum class GrabMode : int
{
    DropFrames = 0,
    BufferFrames = 1
};

// One camera property. absControl chooses absValue (in the property's unit) over the raw
// valueA/valueB; autoManualMode true lets the camera set the property itself.
struct Property
{
    PropertyType type = PropertyType::Brightness;
    bool present = false;
    bool absControl = false;
    bool onePush = false;
    bool onOff = false;
    bool autoManualMode = false;
    unsigned valueA = 0;
    unsigned valueB = 0;
    float absValue = 0.0f;
};

struct TriggerMode
{
    bool onOff = false;
    unsigned polarity = 0;
    unsigned source = 0;
    unsigned mode = 0;
    unsigned parameter = 0;
};

// The grab configuration. grabTimeout is in milliseconds; a negative time-out waits without a
// limit. grabOption is the Boolean that follows the grab mode.
struct FC2Config
{
    int grabTimeout = 0;
    GrabMode grabMode = GrabMode::DropFrames;
    bool grabOption = false;
};

struct CameraInfo
{
    unsigned serialNumber = 0;
    bool isColorCamera = false;
    char modelName[64] = {};
    char vendorName[64] = {};
};

// What the camera offers in one Format-7 mode (the caller sets mode before asking).
struct Format7Info
{
    Mode mode = Mode::Mode0;
    unsigned maxWidth = 0;
    unsigned maxHeight = 0;
};

struct Format7ImageSettings
{
    Mode mode = Mode::Mode0;
    unsigned offsetX = 0;
    unsigned offsetY = 0;
    unsigned width = 0;
    unsigned height = 0;
    PixelFormat pixelFormat = PixelFormat::Unspecified;
};

// The packet sizes that the camera accepts for given image settings, in bytes per packet: a
// packet size must be a whole number of units.
struct Format7PacketInfo
{
    unsigned recommendedBytesPerPacket = 0;
    unsigned maxBytesPerPacket = 0;
    unsigned unitBytesPerPacket = 0;
};

} // namespace VexaCore::FlyCapture2
