#ifndef VEXA_DEVICE_LEGACY_CORVANCCD_H
#define VEXA_DEVICE_LEGACY_CORVANCCD_H

/*
 * The C interface of the legacy camera library "libCorvanCCD.so": one function-pointer type per
 * entry point, in the binding's slot order. The exported name of each entry is "Corvan"
 * followed by the operation (CorvanDeviceIsCamera, ...), except GetGPIOInformation, exported
 * as "CorvanGetGpioInformation", and Ping, exported as "CorvanDiagnosticPing".
 *
 * Conventions the system relies on:
 * - the camera handle that Connect answers comes first in every per-camera entry; null is no
 *   camera;
 * - int results are the library's result codes, 0 for success;
 * - a text buffer handed to DeviceSerial or DeviceName holds CORVAN_TEXT_BUFFER_SIZE bytes: the
 *   library writes at most 255 characters and a terminator;
 * - ImageBuffer answers the pixels of the last image (width x height of GetImageData, binned),
 *   owned by the library; LastStartTime answers a terminated text owned by the library;
 * - CorvanDiagnosticPing answers the value it is given when the camera is well.
 * Plain C, so that a library written in C (or any language with a C ABI) can include it.
 */

#include "core/CorvanTypes.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef bool (*CorvanDeviceIsCameraFn)(int index);
typedef bool (*CorvanDeviceSerialFn)(int index, char* text);
typedef bool (*CorvanDeviceNameFn)(int index, char* text);
typedef void* (*CorvanConnectFn)(int index);
typedef bool (*CorvanDisconnectFn)(void* handle);
typedef bool (*CorvanIsConnectedFn)(void* handle);
typedef int (*CorvanCameraSerialFn)(void* handle, int* flags, int* serial);
typedef int (*CorvanColourPropertiesFn)(void* handle, CORVANCOLOURTYPE* colour, int* normalX,
                                        int* normalY, int* previewX, int* previewY);
typedef int (*CorvanPropertiesFn)(void* handle, CORVANPROPERTIES* properties);
typedef int (*CorvanStartExposureFn)(void* handle, float seconds);
typedef int (*CorvanStopExposureFn)(void* handle);
typedef int (*CorvanAbortExposureFn)(void* handle);
typedef bool (*CorvanImageReadyFn)(void* handle);
typedef int (*CorvanCameraStateFn)(void* handle);
typedef float (*CorvanExposureTimeRemainingFn)(void* handle);
typedef int (*CorvanDownloadPercentFn)(void* handle);
typedef int (*CorvanGetImageDataFn)(void* handle, int* x, int* y, int* width, int* height,
                                    int* xBin, int* yBin);
typedef unsigned short* (*CorvanImageBufferFn)(void* handle);
typedef float (*CorvanLastExposureDurationFn)(void* handle);
typedef const char* (*CorvanLastStartTimeFn)(void* handle);
typedef int (*CorvanLastStartTimeMillisecondsFn)(void* handle);
typedef int (*CorvanBinFn)(void* handle, int x, int y);
typedef int (*CorvanGetBinFn)(void* handle, int* x, int* y);
typedef int (*CorvanGetMaxBinFn)(void* handle, int* x, int* y);
typedef int (*CorvanGetSubframeFn)(void* handle, int* x, int* y, int* width, int* height);
typedef int (*CorvanSubframeFn)(void* handle, int x, int y, int width, int height);
typedef int (*CorvanSubframePosFn)(void* handle, int x, int y);
typedef int (*CorvanSubframeSizeFn)(void* handle, int width, int height);
typedef int (*CorvanSetSubSampleFn)(void* handle, bool on);
typedef int (*CorvanSetPreviewFn)(void* handle, bool on);
typedef int (*CorvanExposureReadyCallbackFn)(void* handle, void* window, int message, int wParam,
                                             int lParam);
typedef int (*CorvanGuideFn)(void* handle, int axis);
typedef int (*CorvanGuidePortFn)(void* handle, int value);
typedef int (*CorvanPulseGuideFn)(void* handle, int axis, int milliseconds);
typedef int (*CorvanStopGuidingFn)(void* handle);
typedef int (*CorvanStopGuidingBeforeDownloadFn)(void* handle, bool on);
typedef int (*CorvanGetGpioInformationFn)(void* handle, int* first, int* second);
typedef int (*CorvanSetGpioDirectionFn)(void* handle, int mask);
typedef int (*CorvanSetGpioValuesFn)(void* handle, int mask);
typedef int (*CorvanAmplifierFn)(void* handle, bool on);
typedef bool (*CorvanGetAmplifierSwitchedFn)(void* handle);
typedef int (*CorvanSetAmplifierSwitchedFn)(void* handle, bool on);
typedef int (*CorvanClearVRegsFn)(void* handle);
typedef int (*CorvanDiagnosticPingFn)(void* handle, int value);

#ifdef __cplusplus
}
#endif

#endif /* VEXA_DEVICE_LEGACY_CORVANCCD_H */
