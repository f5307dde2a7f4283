#ifndef VEXA_CORE_CORVANTYPES_H
#define VEXA_CORE_CORVANTYPES_H

/*
 * The host-visible CORVAN types and constants, shared by the legacy camera library binding, the
 * remote camera wrapper, the camera interface and the facade (which re-exports this header).
 * Plain C so that a legacy camera library written in C and a host in any language can use the
 * same layouts; it includes nothing of the system. The layouts are fixed: the legacy library
 * writes these records and the remote camera service sends them whole, byte for byte.
 */

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define CORVAN_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define CORVAN_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

/* A text buffer the system hands to the legacy library holds this many bytes: the library
 * writes at most 255 characters and a terminator. */
#define CORVAN_TEXT_BUFFER_SIZE 256

/* The camera description of the legacy library and of the remote camera service: 108 bytes.
 * The two texts need not be terminated: a reader copies up to the first zero byte, at most 40
 * characters. */
typedef struct CORVANPROPERTIES {
    int32_t Protocol;        /* offset 0 */
    int32_t Width;           /* offset 4, pixels */
    int32_t Height;          /* offset 8, pixels */
    float PixelWidth;        /* offset 12, micrometres */
    float PixelHeight;       /* offset 16, micrometres */
    int32_t Reserved;        /* offset 20, not read */
    int32_t Flags;           /* offset 24, CORVAN_PROPERTY_* bits */
    char Description[40];    /* offset 28 */
    char Manufacturer[40];   /* offset 68 */
} CORVANPROPERTIES;

/* Bits of CORVANPROPERTIES.Flags. */
#define CORVAN_PROPERTY_PREVIEW 0x04
#define CORVAN_PROPERTY_GUIDE_PORT 0x20
#define CORVAN_PROPERTY_GPIO 0x40

CORVAN_STATIC_ASSERT(sizeof(CORVANPROPERTIES) == 108, "CORVANPROPERTIES is 108 bytes");
CORVAN_STATIC_ASSERT(offsetof(CORVANPROPERTIES, Protocol) == 0, "Protocol at 0");
CORVAN_STATIC_ASSERT(offsetof(CORVANPROPERTIES, Width) == 4, "Width at 4");
CORVAN_STATIC_ASSERT(offsetof(CORVANPROPERTIES, Height) == 8, "Height at 8");
CORVAN_STATIC_ASSERT(offsetof(CORVANPROPERTIES, PixelWidth) == 12, "PixelWidth at 12");
CORVAN_STATIC_ASSERT(offsetof(CORVANPROPERTIES, PixelHeight) == 16, "PixelHeight at 16");
CORVAN_STATIC_ASSERT(offsetof(CORVANPROPERTIES, Reserved) == 20, "Reserved at 20");
CORVAN_STATIC_ASSERT(offsetof(CORVANPROPERTIES, Flags) == 24, "Flags at 24");
CORVAN_STATIC_ASSERT(offsetof(CORVANPROPERTIES, Description) == 28, "Description at 28");
CORVAN_STATIC_ASSERT(offsetof(CORVANPROPERTIES, Manufacturer) == 68, "Manufacturer at 68");

/* The colour type of a camera. The system only asks whether it is CORVAN_COLOUR_BAYER. */
typedef enum CORVANCOLOURTYPE {
    CORVAN_COLOUR_MONO = 1,
    CORVAN_COLOUR_BAYER = 2
} CORVANCOLOURTYPE;

CORVAN_STATIC_ASSERT(sizeof(CORVANCOLOURTYPE) == 4, "CORVANCOLOURTYPE is 32 bits");

/* The connection state of a camera. Every new camera object starts CORVAN_CONNECTING; 3 is not
 * used. The facade also answers CORVAN_REMOVED for a handle of no camera. */
typedef enum CORVANCONNECTIONSTATE {
    CORVAN_CONNECTING = 1,
    CORVAN_CONNECTED = 2,
    CORVAN_DISCONNECTED = 4,
    CORVAN_REMOVED = 5
} CORVANCONNECTIONSTATE;

CORVAN_STATIC_ASSERT(sizeof(CORVANCONNECTIONSTATE) == 4, "CORVANCONNECTIONSTATE is 32 bits");

/* The kind of an external filter wheel. */
typedef enum CORVANEFWTYPE {
    CORVAN_EFW_FTDI = 1,
    CORVAN_EFW_HID = 2
} CORVANEFWTYPE;

CORVAN_STATIC_ASSERT(sizeof(CORVANEFWTYPE) == 4, "CORVANEFWTYPE is 32 bits");

#undef CORVAN_STATIC_ASSERT

#endif /* VEXA_CORE_CORVANTYPES_H */
