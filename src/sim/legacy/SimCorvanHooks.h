#ifndef VEXA_SIM_LEGACY_SIMCORVANHOOKS_H
#define VEXA_SIM_LEGACY_SIMCORVANHOOKS_H

/*
 * The test hooks of the simulated legacy camera library (the C module libCorvanCCD.so built
 * from SimCorvanCCD.c). The module exports its Corvan... entry points and these SimCorvan_...
 * functions, nothing else; VexaSim::SimCorvanLibrary finds them with dlsym. Every hook and
 * every entry point may be called from any thread: one lock guards the whole simulation.
 */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIM_CORVAN_SLOTS 16
#define SIM_CORVAN_TEXT 256 /* the caller's text buffer: DeviceName and DeviceSerial */
#define SIM_CORVAN_RECORD_SIZE 108

/* One camera. name and serial are written into the caller's 256-byte buffer: with
 * unterminatedText 0 at most 255 characters and a terminator, else every character of the
 * text (up to 256) and no terminator. description and manufacturer are copied whole, 40 bytes
 * each, so a 40-character text arrives without a terminator. */
typedef struct SimCorvanCameraSpec
{
    char name[SIM_CORVAN_TEXT + 1];
    char serial[SIM_CORVAN_TEXT + 1];
    int unterminatedText;
    /* DeviceName or DeviceSerial of the camera's slot answers false and writes nothing. */
    int failDeviceName;
    int failDeviceSerial;
    /* The description record, written byte by byte at its offsets. */
    int32_t protocol;
    int32_t width;
    int32_t height;
    float pixelWidth;
    float pixelHeight;
    int32_t reserved;
    int32_t flags;
    char description[40];
    char manufacturer[40];
    /* ColourProperties */
    int colourType;
    int normalXOffset;
    int normalYOffset;
    int previewXOffset;
    int previewYOffset;
    /* CameraSerial */
    int serialFlags;
    int serialNumber;
    /* GetMaxBin */
    int maxBinX;
    int maxBinY;
    /* GetGpioInformation */
    int gpioFirst;
    int gpioSecond;
    /* The exposure: after StartExposure, CameraState answers 2 (exposing) for exposingPolls
     * calls, then 4 (downloading) for downloadingPolls calls; then ImageReady is true and the
     * state 0. After AbortExposure it answers 5 (aborting) for abortingPolls calls, then 0,
     * with no image. */
    int exposingPolls;
    int downloadingPolls;
    int abortingPolls;
} SimCorvanCameraSpec;

/* One recorded call: the entry's name, the camera handle (null for the entries without one),
 * the int and bool arguments in order, a float argument, and a pointer argument (the window
 * handle of ExposureReadyCallback, the text buffer of DeviceName and DeviceSerial). */
typedef struct SimCorvanCall
{
    char entry[40];
    void* handle;
    int nmrInts;
    long long ints[6];
    double real;
    void* pointer;
} SimCorvanCall;

/* A camera with plain values: 1000 x 800 pixels of 5.4 um, mono, bins up to 4, one poll in
 * each exposure phase; name and serial as given (truncated to 256 characters). */
typedef void (*SimCorvan_DefaultSpecFn)(SimCorvanCameraSpec* spec, const char* name,
                                        const char* serial);
/* Forgets every camera, handle, recorded call and result; recording on; handles from 1. */
typedef void (*SimCorvan_ResetFn)(void);
/* Puts a camera into a free slot; 0 on success, -1 for a bad or occupied slot. */
typedef int (*SimCorvan_PlugCameraFn)(int slot, const SimCorvanCameraSpec* spec);
/* Takes the camera out: the slot is empty and every handle of the camera fails. */
typedef int (*SimCorvan_UnplugCameraFn)(int slot);
/* Moves the camera of slot from to the free slot to; its handles keep working. */
typedef int (*SimCorvan_MoveCameraFn)(int from, int to);
/* The value of the next handle that Connect makes; later ones count up from it. */
typedef void (*SimCorvan_SetNextHandleFn)(uintptr_t value);
typedef int (*SimCorvan_LiveHandlesFn)(void);
/* Recording is on after a load and a reset; calls beyond 65,536 are counted, not kept. */
typedef void (*SimCorvan_SetRecordingFn)(int on);
typedef int (*SimCorvan_CallCountFn)(void);
typedef int (*SimCorvan_GetCallFn)(int index, SimCorvanCall* call);
typedef void (*SimCorvan_ClearCallsFn)(void);
/* Fixes the result of an entry (by its exported name) for every later call, whatever the
 * handle: the entry still does its work and records the call (except CorvanConnect, which
 * then makes no handle). Bool entries take the int (non-
 * zero is true). 0 on success, -1 for an unknown entry or one of another result type. */
typedef int (*SimCorvan_SetIntResultFn)(const char* entry, int value);
typedef int (*SimCorvan_SetFloatResultFn)(const char* entry, float value);
typedef int (*SimCorvan_SetPointerResultFn)(const char* entry, void* value);
typedef int (*SimCorvan_ClearResultFn)(const char* entry);
/* Different at every load of the module. */
typedef unsigned long long (*SimCorvan_LoadStampFn)(void);
/* 1 for the variant that lacks CorvanStartExposure, CorvanImageReady, CorvanImageBuffer,
 * CorvanExposureTimeRemaining, CorvanGetGpioInformation and CorvanDiagnosticPing. */
typedef int (*SimCorvan_IsPartialFn)(void);

/* The image pattern: pixel i (row by row) of a camera's nth exposure (counted from 1). */
static inline unsigned short SimCorvanPatternValue(int exposure, int index)
{
    return (unsigned short)((unsigned)index * 3u + (unsigned)exposure * 1000u);
}

#ifdef __cplusplus
}
#endif

#endif /* VEXA_SIM_LEGACY_SIMCORVANHOOKS_H */
