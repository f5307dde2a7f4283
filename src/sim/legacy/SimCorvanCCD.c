/*
 * A simulated legacy camera library, libCorvanCCD.so: the 44 entry points of the legacy
 * camera interface over up to 16 simulated cameras, with test hooks (SimCorvanHooks.h).
 *
 * Written from the interface's table alone, with prototypes of its own: it shares no header
 * with the system, so that a layout or signature fault on the system's side shows. C, with no
 * C++ runtime, so that dlclose really unloads it (glibc keeps a C++ object with unique symbols
 * loaded) and a reload starts afresh. Built twice: the partial variant (SIM_CORVAN_PARTIAL)
 * lacks six entries.
 *
 * Conventions: a call with an unknown handle, or a handle whose camera was unplugged, answers
 * 1 (int), false, null or 0.0. One mutex guards everything; no entry blocks.
 */

#include <pthread.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "sim/legacy/SimCorvanHooks.h"

/* Marks the functions that dlsym must find even when the library is built with hidden visibility;
   the helpers stay static. */
#define EXPORT __attribute__((visibility("default")))

/* Enumerators rather than const variables, because C needs constant expressions for the sizes of
   the static arrays below. */
enum
{
    kMaxCameras = 64, /* camera records, unplugged ones included while a handle names them */
    kMaxHandles = 256,
    /* Calls beyond this many are still counted, but their details are not kept. */
    kMaxCalls = 65536,
    kFailed = 1, /* the answer of an int entry to an unknown handle */
    kBadValue = 2 /* a value the camera does not take */
};

/* ---- Entries ---- */

typedef enum
{
    RInt,
    RBool,
    RFloat,
    RPointer
} ResultKind;

/* Indexes both kEntries and gResults. The order must match the name table below, so a new entry
   goes into both at the same place. The partial variant keeps all the values, including those of
   entries it lacks, so the indexes are the same in both builds. */
typedef enum
{
    EDeviceIsCamera,
    EDeviceSerial,
    EDeviceName,
    EConnect,
    EDisconnect,
    EIsConnected,
    ECameraSerial,
    EColourProperties,
    EProperties,
    EStartExposure,
    EStopExposure,
    EAbortExposure,
    EImageReady,
    ECameraState,
    EExposureTimeRemaining,
    EDownloadPercent,
    EGetImageData,
    EImageBuffer,
    ELastExposureDuration,
    ELastStartTime,
    ELastStartTimeMilliseconds,
    EBin,
    EGetBin,
    EGetMaxBin,
    EGetSubframe,
    ESubframe,
    ESubframePos,
    ESubframeSize,
    ESetSubSample,
    ESetPreview,
    EExposureReadyCallback,
    EGuide,
    EGuidePort,
    EPulseGuide,
    EStopGuiding,
    EStopGuidingBeforeDownload,
    EGetGpioInformation,
    ESetGpioDirection,
    ESetGpioValues,
    EAmplifier,
    EGetAmplifierSwitched,
    ESetAmplifierSwitched,
    EClearVRegs,
    EDiagnosticPing,
    EEntryCount
} Entry;

/* The exported name and result type by Entry value. Record copies the name into the call log and
   FindEntry searches it for the hooks, so a name here must equal the exported function's name
   exactly. */
static const struct
{
    const char* name;
    ResultKind kind;
} kEntries[EEntryCount] = {
    {"CorvanDeviceIsCamera", RBool},
    {"CorvanDeviceSerial", RBool},
    {"CorvanDeviceName", RBool},
    {"CorvanConnect", RPointer},
    {"CorvanDisconnect", RBool},
    {"CorvanIsConnected", RBool},
    {"CorvanCameraSerial", RInt},
    {"CorvanColourProperties", RInt},
    {"CorvanProperties", RInt},
    {"CorvanStartExposure", RInt},
    {"CorvanStopExposure", RInt},
    {"CorvanAbortExposure", RInt},
    {"CorvanImageReady", RBool},
    {"CorvanCameraState", RInt},
    {"CorvanExposureTimeRemaining", RFloat},
    {"CorvanDownloadPercent", RInt},
    {"CorvanGetImageData", RInt},
    {"CorvanImageBuffer", RPointer},
    {"CorvanLastExposureDuration", RFloat},
    {"CorvanLastStartTime", RPointer},
    {"CorvanLastStartTimeMilliseconds", RInt},
    {"CorvanBin", RInt},
    {"CorvanGetBin", RInt},
    {"CorvanGetMaxBin", RInt},
    {"CorvanGetSubframe", RInt},
    {"CorvanSubframe", RInt},
    {"CorvanSubframePos", RInt},
    {"CorvanSubframeSize", RInt},
    {"CorvanSetSubSample", RInt},
    {"CorvanSetPreview", RInt},
    {"CorvanExposureReadyCallback", RInt},
    {"CorvanGuide", RInt},
    {"CorvanGuidePort", RInt},
    {"CorvanPulseGuide", RInt},
    {"CorvanStopGuiding", RInt},
    {"CorvanStopGuidingBeforeDownload", RInt},
    {"CorvanGetGpioInformation", RInt},
    {"CorvanSetGpioDirection", RInt},
    {"CorvanSetGpioValues", RInt},
    {"CorvanAmplifier", RInt},
    {"CorvanGetAmplifierSwitched", RBool},
    {"CorvanSetAmplifierSwitched", RInt},
    {"CorvanClearVRegs", RInt},
    {"CorvanDiagnosticPing", RInt},
};

/* ---- State ---- */

typedef struct
{
    /* Needed besides slot: a zeroed record has slot 0, which is also a valid slot number. */
    int used;
    int slot; /* -1 once unplugged */
    SimCorvanCameraSpec spec;
    int binX, binY;
    int subX, subY, subWidth, subHeight;
    int subSample, preview, amplifier, amplifierSwitched;
    int gpioDirection, gpioValues;
    /* Changed by the exposure entries and by Settle, which moves it on when pollsLeft is used up. */
    int state; /* 0 idle, 2 exposing, 4 downloading, 5 aborting */
    /* Exposures advance by counted polls rather than by a clock, so a test sees the same sequence
       on a slow machine as on a fast one. */
    int pollsLeft; /* CameraState answers left in the current state */
    int imageReady;
    /* Numbers the exposures from 1. It seeds the image pattern, the start time text and the check
       for an outdated image. */
    int exposures;
    float seconds;
    unsigned short* image;
    /* The size and exposure number for which image was made; ImageOf compares them to decide
       whether the block can be handed out again. */
    int imageWidth, imageHeight, imageExposure;
    char startTime[48];
} Camera;

/* A handle is a number, not an address, so a stale or invented one can be looked up without
   touching memory it might point to. It names the camera's record rather than its slot, and so
   follows a camera that is moved. */
typedef struct
{
    int live;
    uintptr_t value;
    int camera;
} Handle;

/* A forced answer for one entry. The set flag is separate from the values because 0, false and
   NULL are answers a test may want to force. */
typedef struct
{
    int set;
    int intValue;
    float floatValue;
    void* pointerValue;
} Result;

static pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
static Camera gCameras[kMaxCameras];
/* The offset of one lets zeroed memory mean that all slots are empty: record 0 in slot 3 is stored
   as gSlots[3] = 1. */
static int gSlots[SIM_CORVAN_SLOTS]; /* camera record + 1, 0 for an empty slot */
static Handle gHandles[kMaxHandles];
static uintptr_t gNextHandle = 1;
static Result gResults[EEntryCount];
/* Allocated by the first recorded call and kept until unload, since room for all kMaxCalls records
   is large. */
static SimCorvanCall* gCalls;
static int gNmrCalls;
/* Counts calls that were not kept as well, so it can exceed gNmrCalls when recording is off or the
   log is full. */
static int gNmrCallsSeen;
static int gRecording = 1;
static unsigned long long gLoadStamp;

/* Runs when the library is loaded, before a caller can reach any entry, so the stamp needs no
   lock. */
__attribute__((constructor)) static void OnLoad(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    /* Nanoseconds of a clock that does not run backwards: 2 s and 5 ns give 2000000005. A changed
       stamp shows that the library was really unloaded and loaded again, not just reopened. */
    gLoadStamp = (unsigned long long)now.tv_sec * 1000000000ull + (unsigned long long)now.tv_nsec;
    if (gLoadStamp == 0)
        gLoadStamp = 1;
}

/* Also clears the size, so that ImageOf cannot take the freed block for a current one. Calling it
   without an image is fine, as free accepts NULL. */
static void FreeImage(Camera* camera)
{
    free(camera->image);
    camera->image = NULL;
    camera->imageWidth = camera->imageHeight = 0;
}

/* Runs at dlclose or at process exit. Without it each reload in a test would leak the images and
   the call log. Pointers from CorvanImageBuffer are dead afterwards. */
__attribute__((destructor)) static void OnUnload(void)
{
    for (int i = 0; i < kMaxCameras; ++i)
        FreeImage(&gCameras[i]);
    free(gCalls);
    gCalls = NULL;
}

/* The mutex is not recursive: an exported function takes it once, and the static helpers that
   expect it held must not call an exported function that locks. SetResult, DeviceText, GetPair and
   StoreValue are the helpers that take it themselves. */
static void Lock(void)
{
    pthread_mutex_lock(&gLock);
}

static void Unlock(void)
{
    pthread_mutex_unlock(&gLock);
}

/* ---- Recording ---- */

static void Record(Entry entry, void* handle, int nmrInts, const long long* ints, double real,
                   void* pointer)
{
    /* Counted before the limits below, so CorvanCallCount's counterpart among the hooks reports
       calls whose details were dropped. */
    ++gNmrCallsSeen;
    if (!gRecording || gNmrCalls >= kMaxCalls)
        return;
    if (gCalls == NULL) {
        gCalls = calloc(kMaxCalls, sizeof(SimCorvanCall));
        /* Without memory the call is dropped and gNmrCalls stays 0, so SimCorvan_GetCall refuses
           every index and does not read the missing log. */
        if (gCalls == NULL)
            return;
    }
    SimCorvanCall* call = &gCalls[gNmrCalls++];
    /* The log is reused after a clear or a reset, so the values of an earlier call must go first. */
    memset(call, 0, sizeof *call);
    snprintf(call->entry, sizeof call->entry, "%s", kEntries[entry].name);
    call->handle = handle;
    call->nmrInts = nmrInts;
    /* At most six values are copied, while nmrInts keeps the number passed in; the widest use here
       passes four. */
    for (int i = 0; i < nmrInts && i < 6; ++i)
        call->ints[i] = ints[i];
    call->real = real;
    call->pointer = pointer;
}

/* Records a call with its int and bool arguments (RECORD) or without any (RECORD0). */
#define RECORD(entry, handle, pointer, ...)                                                        \
    do {                                                                                           \
        const long long ints_[] = {__VA_ARGS__};                                                   \
        Record(entry, handle, (int)(sizeof ints_ / sizeof ints_[0]), ints_, 0.0, pointer);         \
    } while (0)
/* A separate form because RECORD sizes its array from the arguments, and standard C has no empty
   array. */
#define RECORD0(entry, handle, pointer) Record(entry, handle, 0, NULL, 0.0, pointer)

/* ---- Results ---- */

static int IntResult(Entry entry, int value)
{
    return gResults[entry].set ? gResults[entry].intValue : value;
}

/* Forced bools share intValue with the ints: any value but 0 means true. */
static bool BoolResult(Entry entry, bool value)
{
    return gResults[entry].set ? gResults[entry].intValue != 0 : value;
}

static float FloatResult(Entry entry, float value)
{
    return gResults[entry].set ? gResults[entry].floatValue : value;
}

static void* PointerResult(Entry entry, void* value)
{
    return gResults[entry].set ? gResults[entry].pointerValue : value;
}

/* ---- Cameras and handles ---- */

static Camera* CameraInSlot(int slot)
{
    if (slot < 0 || slot >= SIM_CORVAN_SLOTS || gSlots[slot] == 0)
        return NULL;
    return &gCameras[gSlots[slot] - 1];
}

/* The camera of a live handle whose camera is still plugged, or NULL. */
static Camera* CameraOf(void* handle)
{
    const uintptr_t value = (uintptr_t)handle;
    /* Zero is the null handle and is not given out, so it is refused without a search. */
    if (value == 0)
        return NULL;
    for (int i = 0; i < kMaxHandles; ++i) {
        /* Freed entries keep their old value, so live has to be tested too; otherwise a closed
           handle would still be found. */
        if (gHandles[i].live && gHandles[i].value == value) {
            Camera* camera = &gCameras[gHandles[i].camera];
            /* A handle stays live after its camera is unplugged but no longer reaches it. Plugging
               a camera into the same slot does not revive it, because the new one gets another
               record. */
            return camera->slot >= 0 ? camera : NULL;
        }
    }
    return NULL;
}

/* Handles count here even when their camera is unplugged, which is what keeps such a record from
   being reused. */
static int CameraHasHandles(int record)
{
    for (int i = 0; i < kMaxHandles; ++i) {
        if (gHandles[i].live && gHandles[i].camera == record)
            return 1;
    }
    return 0;
}

/* Expects the lock held. Records not used since the last reset go first; -1 means that every
   record is plugged in or still named by a handle. */
static int FreeCameraRecord(void)
{
    for (int i = 0; i < kMaxCameras; ++i) {
        if (!gCameras[i].used)
            return i;
    }
    /* Reuse an unplugged camera that no handle names any more. */
    for (int i = 0; i < kMaxCameras; ++i) {
        if (gCameras[i].slot < 0 && !CameraHasHandles(i)) {
            /* The caller clears the record with memset, which would lose the pointer to the old
               image. */
            FreeImage(&gCameras[i]);
            return i;
        }
    }
    return -1;
}

/* Writes at most SIM_CORVAN_TEXT bytes, with the terminator included when there is one. The
   unterminated form leaves out the terminator for short texts too, so a caller sees whatever its
   buffer held before behind the text. */
static void WriteText(char* text, const char* source, int unterminated)
{
    /* Bounded, so a source without a terminator in that range is not read past it. */
    size_t length = strnlen(source, SIM_CORVAN_TEXT);
    if (!unterminated && length > SIM_CORVAN_TEXT - 1)
        length = SIM_CORVAN_TEXT - 1;
    memcpy(text, source, length);
    if (!unterminated)
        text[length] = '\0';
}

/* Copies four bytes in the machine's own order, one at a time, so the caller's record needs no
   alignment and no struct has to be declared for it. It serves int and float fields alike. */
static void Put32(unsigned char* record, size_t offset, const void* value)
{
    const unsigned char* bytes = value;
    for (size_t i = 0; i < 4; ++i)
        record[offset + i] = bytes[i];
}

/* ---- Exposure ---- */

/* Moves a camera on from a state whose polls are used up. */
static void Settle(Camera* camera)
{
    /* The tests run in the order of the states, so one call can pass through several: with both
       poll counts 0, an exposure goes from 2 through 4 to 0 within CorvanStartExposure and its
       image is ready at once. */
    if (camera->state == 2 && camera->pollsLeft <= 0) {
        camera->state = 4;
        camera->pollsLeft = camera->spec.downloadingPolls;
    }
    if (camera->state == 4 && camera->pollsLeft <= 0) {
        /* This is the one place where an image becomes ready, so an aborted exposure, which leaves
           state 5 below, ends without one. */
        camera->state = 0;
        camera->imageReady = 1;
    }
    if (camera->state == 5 && camera->pollsLeft <= 0)
        camera->state = 0;
}

/* Whole pixels only: a subframe 1000 wide at binning 3 gives 333. The divisor is at least 1, since
   a plugged camera starts at 1 and CorvanBin refuses less. */
static int BinnedWidth(const Camera* camera)
{
    return camera->subWidth / camera->binX;
}

static int BinnedHeight(const Camera* camera)
{
    return camera->subHeight / camera->binY;
}

/* The last image, made at its first request as a heap block of exactly the binned size.
 * (Unused in the partial variant, which lacks CorvanImageBuffer.) */
__attribute__((unused)) static unsigned short* ImageOf(Camera* camera)
{
    Settle(camera);
    if (!camera->imageReady)
        return NULL;
    /* The size follows the binning and subframe in force now, so changing either after the
       exposure makes the next request build a block of the new size. */
    const int width = BinnedWidth(camera);
    const int height = BinnedHeight(camera);
    /* An unchanged request gets the same pointer back. If the size or the exposure number differs,
       the block is freed below, and pointers handed out earlier go dead. */
    if (camera->image != NULL && camera->imageWidth == width && camera->imageHeight == height &&
        camera->imageExposure == camera->exposures)
        return camera->image;
    FreeImage(camera);
    /* A subframe narrower than the binning comes out as 0 pixels: 3 wide at binning 4 gives no
       image. */
    if (width <= 0 || height <= 0)
        return NULL;
    /* Widened before multiplying, so the product is not computed in int. */
    const size_t pixels = (size_t)width * (size_t)height;
    camera->image = malloc(pixels * sizeof(unsigned short));
    if (camera->image == NULL)
        return NULL;
    /* The pattern depends on the exposure number and the pixel index, so a caller can check every
       pixel and notice an image left from an earlier exposure. */
    for (size_t i = 0; i < pixels; ++i)
        camera->image[i] = SimCorvanPatternValue(camera->exposures, (int)i);
    camera->imageWidth = width;
    camera->imageHeight = height;
    camera->imageExposure = camera->exposures;
    return camera->image;
}

/* The right and bottom edges may touch the sensor's: on a sensor 1000 wide, x 200 with width 800
   fits and x 201 does not. */
static int FitsSensor(const Camera* camera, int x, int y, int width, int height)
{
    return x >= 0 && y >= 0 && width > 0 && height > 0 && x + width <= camera->spec.width &&
        y + height <= camera->spec.height;
}

/* ---- Hooks ---- */

EXPORT void SimCorvan_DefaultSpec(SimCorvanCameraSpec* spec, const char* name, const char* serial)
{
    memset(spec, 0, sizeof *spec);
    snprintf(spec->name, sizeof spec->name, "%s", name != NULL ? name : "");
    snprintf(spec->serial, sizeof spec->serial, "%s", serial != NULL ? serial : "");
    spec->protocol = 1;
    spec->width = 1000;
    spec->height = 800;
    spec->pixelWidth = 5.4f;
    spec->pixelHeight = 5.4f;
    /* Copies the letters without a terminator; the memset above has zeroed the rest of the field. */
    memcpy(spec->description, "Simulated legacy camera", 23);
    memcpy(spec->manufacturer, "Simulation", 10);
    spec->colourType = 1;
    spec->maxBinX = 4;
    spec->maxBinY = 4;
    /* With one poll per state, CorvanCameraState answers 2, then 4, then 0 after a start. */
    spec->exposingPolls = 1;
    spec->downloadingPolls = 1;
    spec->abortingPolls = 1;
}

/* Returns the library to its freshly loaded state, apart from the load stamp and the call log's
   memory, which is kept for reuse. Old handles and image pointers are dead afterwards, and handle
   numbers start again at 1, so an old number can come to name a new camera. */
EXPORT void SimCorvan_Reset(void)
{
    Lock();
    for (int i = 0; i < kMaxCameras; ++i) {
        /* Before the memset, which would overwrite the only pointer to the image. */
        FreeImage(&gCameras[i]);
        memset(&gCameras[i], 0, sizeof gCameras[i]);
    }
    memset(gSlots, 0, sizeof gSlots);
    memset(gHandles, 0, sizeof gHandles);
    memset(gResults, 0, sizeof gResults);
    gNextHandle = 1;
    gNmrCalls = 0;
    gNmrCallsSeen = 0;
    gRecording = 1;
    Unlock();
}

/* Answers 0, or -1 for a missing spec, a slot out of range or occupied, or no free record. The
   spec is copied, so the caller may change or drop its own afterwards. The camera starts idle,
   unbinned and with the whole sensor as its subframe. */
EXPORT int SimCorvan_PlugCamera(int slot, const SimCorvanCameraSpec* spec)
{
    int answer = -1;
    Lock();
    const int record = FreeCameraRecord();
    if (spec != NULL && slot >= 0 && slot < SIM_CORVAN_SLOTS && gSlots[slot] == 0 && record >= 0) {
        Camera* camera = &gCameras[record];
        memset(camera, 0, sizeof *camera);
        camera->used = 1;
        camera->slot = slot;
        camera->spec = *spec;
        /* Ends the copied texts whatever the caller left in the last byte. */
        camera->spec.name[SIM_CORVAN_TEXT] = '\0';
        camera->spec.serial[SIM_CORVAN_TEXT] = '\0';
        /* A maximum below 1 would make CorvanBin refuse every value, even the 1 that the camera
           starts with. */
        if (camera->spec.maxBinX < 1)
            camera->spec.maxBinX = 1;
        if (camera->spec.maxBinY < 1)
            camera->spec.maxBinY = 1;
        camera->binX = camera->binY = 1;
        camera->subWidth = spec->width;
        camera->subHeight = spec->height;
        gSlots[slot] = record + 1;
        answer = 0;
    }
    Unlock();
    return answer;
}

/* Handles of the camera stay live but stop reaching it, and still have to be disconnected. The
   record keeps its image until it is reused, reset or unloaded. */
EXPORT int SimCorvan_UnplugCamera(int slot)
{
    int answer = -1;
    Lock();
    Camera* camera = CameraInSlot(slot);
    if (camera != NULL) {
        camera->slot = -1;
        gSlots[slot] = 0;
        answer = 0;
    }
    Unlock();
    return answer;
}

/* Renumbers a camera as a change of plugged devices can do. Open handles go on working, because
   they name the record and not the slot. The target must be empty, so moving a camera onto its own
   slot answers -1. */
EXPORT int SimCorvan_MoveCamera(int from, int to)
{
    int answer = -1;
    Lock();
    Camera* camera = CameraInSlot(from);
    if (camera != NULL && to >= 0 && to < SIM_CORVAN_SLOTS && gSlots[to] == 0) {
        gSlots[to] = gSlots[from];
        gSlots[from] = 0;
        camera->slot = to;
        answer = 0;
    }
    Unlock();
    return answer;
}

/* Lets a test choose the next handle's value, for instance one that does not fit in 32 bits, to
   show whether a caller truncates it. Zero becomes 1, as a zero handle would read as a failed
   connect. */
EXPORT void SimCorvan_SetNextHandle(uintptr_t value)
{
    Lock();
    gNextHandle = value != 0 ? value : 1;
    Unlock();
}

/* Includes handles whose camera was unplugged, so a caller that forgets to disconnect those shows
   up as a leak. */
EXPORT int SimCorvan_LiveHandles(void)
{
    int live = 0;
    Lock();
    for (int i = 0; i < kMaxHandles; ++i)
        live += gHandles[i].live;
    Unlock();
    return live;
}

/* Turning recording off keeps the details already stored and goes on counting calls, which suits
   long polling loops that would fill the log. */
EXPORT void SimCorvan_SetRecording(int on)
{
    Lock();
    gRecording = on;
    Unlock();
}

/* Counts all calls since the last clear or reset, so it is not a bound for SimCorvan_GetCall,
   which knows just the recorded ones. */
EXPORT int SimCorvan_CallCount(void)
{
    Lock();
    const int count = gNmrCallsSeen;
    Unlock();
    return count;
}

/* Index 0 is the oldest recorded call. The record is copied out under the lock, so it stays valid
   when the log is cleared. An index past the recorded calls answers -1 and leaves call as it was. */
EXPORT int SimCorvan_GetCall(int index, SimCorvanCall* call)
{
    int answer = -1;
    Lock();
    if (call != NULL && index >= 0 && index < gNmrCalls) {
        *call = gCalls[index];
        answer = 0;
    }
    Unlock();
    return answer;
}

/* Keeps the log's memory; Record overwrites it from the start. */
EXPORT void SimCorvan_ClearCalls(void)
{
    Lock();
    gNmrCalls = 0;
    gNmrCallsSeen = 0;
    Unlock();
}

/* The table is constant, so no lock is needed. A NULL or unknown name answers -1. */
static int FindEntry(const char* name)
{
    for (int i = 0; name != NULL && i < EEntryCount; ++i) {
        if (strcmp(kEntries[i].name, name) == 0)
            return i;
    }
    return -1;
}

/* Shared by the three setters below; isFloat and isPointer say which value counts. A forced result
   stays until it is cleared or the library is reset, however often the entry is called. */
static int SetResult(const char* name, int isFloat, int isPointer, int intValue, float floatValue,
                     void* pointerValue)
{
    const int entry = FindEntry(name);
    if (entry < 0)
        return -1;
    const ResultKind kind = kEntries[entry].kind;
    /* Ints and bools share one setter. A float value for CorvanConnect, say, is refused with -1
       instead of being stored where the entry would not read it. */
    const int fits =
        isPointer ? kind == RPointer : (isFloat ? kind == RFloat : (kind == RInt || kind == RBool));
    if (!fits)
        return -1;
    Lock();
    gResults[entry].set = 1;
    gResults[entry].intValue = intValue;
    gResults[entry].floatValue = floatValue;
    gResults[entry].pointerValue = pointerValue;
    Unlock();
    return 0;
}

EXPORT int SimCorvan_SetIntResult(const char* entry, int value)
{
    return SetResult(entry, 0, 0, value, 0.0f, NULL);
}

EXPORT int SimCorvan_SetFloatResult(const char* entry, float value)
{
    return SetResult(entry, 1, 0, 0, value, NULL);
}

EXPORT int SimCorvan_SetPointerResult(const char* entry, void* value)
{
    return SetResult(entry, 0, 1, 0, 0.0f, value);
}

/* The entry answers from its camera again. Clearing an entry that has no forced result also
   answers 0; -1 means an unknown name. */
EXPORT int SimCorvan_ClearResult(const char* name)
{
    const int entry = FindEntry(name);
    if (entry < 0)
        return -1;
    Lock();
    memset(&gResults[entry], 0, sizeof gResults[entry]);
    Unlock();
    return 0;
}

EXPORT unsigned long long SimCorvan_LoadStamp(void)
{
    return gLoadStamp;
}

/* Lets a test confirm which of the two builds it has loaded before it relies on missing entries. */
EXPORT int SimCorvan_IsPartial(void)
{
#ifdef SIM_CORVAN_PARTIAL
    return 1;
#else
    return 0;
#endif
}

/* ---- Entry points without a handle ---- */

EXPORT bool CorvanDeviceIsCamera(int index)
{
    Lock();
    RECORD(EDeviceIsCamera, NULL, NULL, index);
    const bool answer = BoolResult(EDeviceIsCamera, CameraInSlot(index) != NULL);
    Unlock();
    return answer;
}

/* Serves both text entries; serial chooses the field and the fault flag. The buffer must hold
   SIM_CORVAN_TEXT bytes. When the spec makes the entry fail, text is left untouched. */
static bool DeviceText(Entry entry, int index, char* text, int serial)
{
    Lock();
    RECORD(entry, NULL, text, index);
    Camera* camera = CameraInSlot(index);
    const bool writes = camera != NULL && text != NULL &&
        !(serial ? camera->spec.failDeviceSerial : camera->spec.failDeviceName);
    if (writes)
        WriteText(text, serial ? camera->spec.serial : camera->spec.name,
                  camera->spec.unterminatedText);
    /* The forced answer comes after the write, so a test can force true for an empty slot and see
       what a caller does with a buffer that was not filled. */
    const bool answer = BoolResult(entry, writes);
    Unlock();
    return answer;
}

EXPORT bool CorvanDeviceSerial(int index, char* text)
{
    return DeviceText(EDeviceSerial, index, text, 1);
}

EXPORT bool CorvanDeviceName(int index, char* text)
{
    return DeviceText(EDeviceName, index, text, 0);
}

EXPORT void* CorvanConnect(int index)
{
    Lock();
    RECORD(EConnect, NULL, NULL, index);
    void* handle = NULL;
    /* A forced result is the whole answer: no handle is made behind it. */
    if (gResults[EConnect].set) {
        handle = gResults[EConnect].pointerValue;
    } else if (CameraInSlot(index) != NULL) {
        /* A camera can have several handles at a time, each with its own value. With all
           kMaxHandles in use the answer is NULL, although the camera is there. */
        for (int i = 0; i < kMaxHandles; ++i) {
            if (!gHandles[i].live) {
                gHandles[i].live = 1;
                gHandles[i].value = gNextHandle++;
                /* After the largest value the counter wraps to 0, which would be a null handle, so
                   it goes on at 1. */
                if (gNextHandle == 0)
                    gNextHandle = 1;
                /* Undoes the offset of one in gSlots; CameraInSlot has already shown that the slot
                   is in range and occupied. */
                gHandles[i].camera = gSlots[index] - 1;
                handle = (void*)gHandles[i].value;
                break;
            }
        }
    }
    Unlock();
    return handle;
}

/* ---- Per-camera entry points ---- */

EXPORT bool CorvanDisconnect(void* handle)
{
    Lock();
    RECORD0(EDisconnect, handle, NULL);
    /* Found out before the handle is freed, since CameraOf no longer finds it afterwards. */
    const bool known = CameraOf(handle) != NULL;
    /* Frees the handle even if its camera was unplugged, in which case the answer is still false.
       The search does not stop at the first match, because SimCorvan_SetNextHandle can give two
       live handles the same value. */
    for (int i = 0; handle != NULL && i < kMaxHandles; ++i) {
        if (gHandles[i].live && gHandles[i].value == (uintptr_t)handle)
            gHandles[i].live = 0;
    }
    const bool answer = BoolResult(EDisconnect, known);
    Unlock();
    return answer;
}

EXPORT bool CorvanIsConnected(void* handle)
{
    Lock();
    RECORD0(EIsConnected, handle, NULL);
    const bool answer = BoolResult(EIsConnected, CameraOf(handle) != NULL);
    Unlock();
    return answer;
}

EXPORT int CorvanCameraSerial(void* handle, int* flags, int* serial)
{
    Lock();
    RECORD0(ECameraSerial, handle, NULL);
    Camera* camera = CameraOf(handle);
    int answer = kFailed;
    /* All outputs are checked before the first is written, so a failing call changes none of them.
       The other entries with several outputs do the same. */
    if (camera != NULL && flags != NULL && serial != NULL) {
        *flags = camera->spec.serialFlags;
        *serial = camera->spec.serialNumber;
        answer = 0;
    }
    answer = IntResult(ECameraSerial, answer);
    Unlock();
    return answer;
}

/* The colour type is written as the 32-bit enumeration the interface names. */
EXPORT int CorvanColourProperties(void* handle, int32_t* colour, int* normalX, int* normalY,
                                  int* previewX, int* previewY)
{
    Lock();
    RECORD0(EColourProperties, handle, NULL);
    Camera* camera = CameraOf(handle);
    int answer = kFailed;
    if (camera != NULL && colour != NULL && normalX != NULL && normalY != NULL &&
        previewX != NULL && previewY != NULL) {
        *colour = camera->spec.colourType;
        *normalX = camera->spec.normalXOffset;
        *normalY = camera->spec.normalYOffset;
        *previewX = camera->spec.previewXOffset;
        *previewY = camera->spec.previewYOffset;
        answer = 0;
    }
    answer = IntResult(EColourProperties, answer);
    Unlock();
    return answer;
}

/* The 108-byte description record, byte by byte at its offsets: int32 protocol 0, width 4,
 * height 8; float pixel width 12, pixel height 16; int32 reserved 20, flags 24; 40 bytes of
 * description at 28 and of manufacturer at 68. */
EXPORT int CorvanProperties(void* handle, void* record)
{
    Lock();
    RECORD0(EProperties, handle, record);
    Camera* camera = CameraOf(handle);
    int answer = kFailed;
    if (camera != NULL && record != NULL) {
        /* Written through bytes because the caller's layout is what is being tested. The last
           field ends at 68 + 40 = 108, so a smaller record would be overrun. */
        unsigned char* bytes = record;
        const SimCorvanCameraSpec* spec = &camera->spec;
        Put32(bytes, 0, &spec->protocol);
        Put32(bytes, 4, &spec->width);
        Put32(bytes, 8, &spec->height);
        Put32(bytes, 12, &spec->pixelWidth);
        Put32(bytes, 16, &spec->pixelHeight);
        Put32(bytes, 20, &spec->reserved);
        Put32(bytes, 24, &spec->flags);
        /* All 40 bytes are copied, whatever follows the text's end, so a description that fills
           its field arrives without a terminator. */
        for (size_t i = 0; i < 40; ++i) {
            bytes[28 + i] = (unsigned char)spec->description[i];
            bytes[68 + i] = (unsigned char)spec->manufacturer[i];
        }
        answer = 0;
    }
    answer = IntResult(EProperties, answer);
    Unlock();
    return answer;
}

#ifndef SIM_CORVAN_PARTIAL
/* Starts at once from any state: a second start drops the running exposure and the readiness of
   the last image. The old image's memory stays until ImageOf replaces it. */
EXPORT int CorvanStartExposure(void* handle, float seconds)
{
    Lock();
    /* Calls Record directly because the macros pass 0.0 for the real argument. */
    Record(EStartExposure, handle, 0, NULL, seconds, NULL);
    Camera* camera = CameraOf(handle);
    int answer = kFailed;
    if (camera != NULL) {
        camera->state = 2;
        camera->pollsLeft = camera->spec.exposingPolls;
        camera->imageReady = 0;
        camera->seconds = seconds;
        ++camera->exposures;
        snprintf(camera->startTime, sizeof camera->startTime, "exposure %d", camera->exposures);
        /* Needed when exposingPolls is 0, so that the state is already past exposing when the call
           returns. */
        Settle(camera);
        answer = 0;
    }
    answer = IntResult(EStartExposure, answer);
    Unlock();
    return answer;
}
#endif

EXPORT int CorvanStopExposure(void* handle)
{
    Lock();
    RECORD0(EStopExposure, handle, NULL);
    Camera* camera = CameraOf(handle);
    int answer = kFailed;
    if (camera != NULL) {
        /* Ends the exposure early: the read-out follows. */
        if (camera->state == 2) {
            /* Gives up the remaining exposing polls; the downloading polls still apply and the
               image becomes ready after them. In other states the call changes nothing and answers
               0. */
            camera->pollsLeft = 0;
            Settle(camera);
        }
        answer = 0;
    }
    answer = IntResult(EStopExposure, answer);
    Unlock();
    return answer;
}

EXPORT int CorvanAbortExposure(void* handle)
{
    Lock();
    RECORD0(EAbortExposure, handle, NULL);
    Camera* camera = CameraOf(handle);
    int answer = kFailed;
    if (camera != NULL) {
        /* Applies in any state, so aborting an idle camera makes it report 5 for abortingPolls
           answers and takes away an image that was ready. */
        camera->state = 5;
        camera->pollsLeft = camera->spec.abortingPolls;
        camera->imageReady = 0;
        Settle(camera);
        answer = 0;
    }
    answer = IntResult(EAbortExposure, answer);
    Unlock();
    return answer;
}

#ifndef SIM_CORVAN_PARTIAL
EXPORT bool CorvanImageReady(void* handle)
{
    Lock();
    RECORD0(EImageReady, handle, NULL);
    Camera* camera = CameraOf(handle);
    bool ready = false;
    if (camera != NULL) {
        /* Uses no poll. A caller that asks only this entry does not move the exposure on;
           CorvanCameraState or CorvanStopExposure has to do that. */
        Settle(camera);
        ready = camera->imageReady != 0;
    }
    ready = BoolResult(EImageReady, ready);
    Unlock();
    return ready;
}
#endif

EXPORT int CorvanCameraState(void* handle)
{
    Lock();
    RECORD0(ECameraState, handle, NULL);
    Camera* camera = CameraOf(handle);
    int state = kFailed;
    if (camera != NULL) {
        Settle(camera);
        /* The state is read before the poll is spent, so a state with n polls is answered n times.
           With the default spec the first call after a start answers 2 and moves to 4, the second
           answers 4 and makes the image ready, and the third answers 0. */
        state = camera->state;
        if (state != 0)
            --camera->pollsLeft;
        /* Settles again so that the other entries see the new state without another poll; after
           the last downloading answer CorvanImageReady is already true. */
        Settle(camera);
    }
    state = IntResult(ECameraState, state);
    Unlock();
    return state;
}

#ifndef SIM_CORVAN_PARTIAL
EXPORT float CorvanExposureTimeRemaining(void* handle)
{
    Lock();
    RECORD0(EExposureTimeRemaining, handle, NULL);
    Camera* camera = CameraOf(handle);
    float remaining = 0.0f;
    /* The full duration for as long as the camera exposes, then 0; it does not count down, as no
       clock runs here. */
    if (camera != NULL && camera->state == 2)
        remaining = camera->seconds;
    remaining = FloatResult(EExposureTimeRemaining, remaining);
    Unlock();
    return remaining;
}
#endif

EXPORT int CorvanDownloadPercent(void* handle)
{
    Lock();
    RECORD0(EDownloadPercent, handle, NULL);
    Camera* camera = CameraOf(handle);
    int percent = 0;
    if (camera != NULL)
        percent = camera->imageReady ? 100 : (camera->state == 4 ? 50 : 0);
    percent = IntResult(EDownloadPercent, percent);
    Unlock();
    return percent;
}

EXPORT int CorvanGetImageData(void* handle, int* x, int* y, int* width, int* height, int* xBin,
                              int* yBin)
{
    Lock();
    RECORD0(EGetImageData, handle, NULL);
    Camera* camera = CameraOf(handle);
    int answer = kFailed;
    /* Position and size are in binned pixels, from the current settings: a subframe at x 100 and
       600 wide, at binning 3, gives 33 and 200. */
    if (camera != NULL && x != NULL && y != NULL && width != NULL && height != NULL &&
        xBin != NULL && yBin != NULL) {
        *x = camera->subX / camera->binX;
        *y = camera->subY / camera->binY;
        *width = BinnedWidth(camera);
        *height = BinnedHeight(camera);
        *xBin = camera->binX;
        *yBin = camera->binY;
        answer = 0;
    }
    answer = IntResult(EGetImageData, answer);
    Unlock();
    return answer;
}

#ifndef SIM_CORVAN_PARTIAL
EXPORT unsigned short* CorvanImageBuffer(void* handle)
{
    Lock();
    RECORD0(EImageBuffer, handle, NULL);
    Camera* camera = CameraOf(handle);
    /* The block belongs to the library and the caller must not free it. It stays valid after the
       lock is released, until the image is remade, the record is reused, or the library is reset
       or unloaded. */
    unsigned short* pixels = camera != NULL ? ImageOf(camera) : NULL;
    pixels = PointerResult(EImageBuffer, pixels);
    Unlock();
    return pixels;
}
#endif

EXPORT float CorvanLastExposureDuration(void* handle)
{
    Lock();
    RECORD0(ELastExposureDuration, handle, NULL);
    Camera* camera = CameraOf(handle);
    /* Kept from the last start, also after a stop or an abort; 0 before the first exposure. */
    const float seconds =
        FloatResult(ELastExposureDuration, camera != NULL ? camera->seconds : 0.0f);
    Unlock();
    return seconds;
}

EXPORT const char* CorvanLastStartTime(void* handle)
{
    Lock();
    RECORD0(ELastStartTime, handle, NULL);
    Camera* camera = CameraOf(handle);
    /* Points into the camera's record, so the next start overwrites the text the caller holds.
       Before the first exposure it is empty rather than NULL. */
    const char* text = PointerResult(ELastStartTime, camera != NULL ? camera->startTime : NULL);
    Unlock();
    return text;
}

EXPORT int CorvanLastStartTimeMilliseconds(void* handle)
{
    Lock();
    RECORD0(ELastStartTimeMilliseconds, handle, NULL);
    Camera* camera = CameraOf(handle);
    /* Made from the exposure number, 30 for the third, so a test can tell which exposure it
       belongs to. An unknown handle answers 0 here, not kFailed. */
    const int ms =
        IntResult(ELastStartTimeMilliseconds, camera != NULL ? camera->exposures * 10 : 0);
    Unlock();
    return ms;
}

EXPORT int CorvanBin(void* handle, int x, int y)
{
    Lock();
    RECORD(EBin, handle, NULL, x, y);
    Camera* camera = CameraOf(handle);
    int answer = kFailed;
    if (camera != NULL) {
        answer = kBadValue;
        /* Both factors are checked before either is stored, so a refused pair leaves the old
           binning whole. The subframe is in unbinned pixels and needs no change. */
        if (x >= 1 && y >= 1 && x <= camera->spec.maxBinX && y <= camera->spec.maxBinY) {
            camera->binX = x;
            camera->binY = y;
            answer = 0;
        }
    }
    answer = IntResult(EBin, answer);
    Unlock();
    return answer;
}

/* Shared by the entries that answer two ints; which chooses the current binning (0), the largest
   binning (1) or the spec's two GPIO values (2). */
static int GetPair(Entry entry, void* handle, int* first, int* second, int which)
{
    Lock();
    RECORD0(entry, handle, NULL);
    Camera* camera = CameraOf(handle);
    int answer = kFailed;
    if (camera != NULL && first != NULL && second != NULL) {
        if (which == 0) {
            *first = camera->binX;
            *second = camera->binY;
        } else if (which == 1) {
            *first = camera->spec.maxBinX;
            *second = camera->spec.maxBinY;
        } else {
            *first = camera->spec.gpioFirst;
            *second = camera->spec.gpioSecond;
        }
        answer = 0;
    }
    answer = IntResult(entry, answer);
    Unlock();
    return answer;
}

EXPORT int CorvanGetBin(void* handle, int* x, int* y)
{
    return GetPair(EGetBin, handle, x, y, 0);
}

EXPORT int CorvanGetMaxBin(void* handle, int* x, int* y)
{
    return GetPair(EGetMaxBin, handle, x, y, 1);
}

EXPORT int CorvanGetSubframe(void* handle, int* x, int* y, int* width, int* height)
{
    Lock();
    RECORD0(EGetSubframe, handle, NULL);
    Camera* camera = CameraOf(handle);
    int answer = kFailed;
    if (camera != NULL && x != NULL && y != NULL && width != NULL && height != NULL) {
        *x = camera->subX;
        *y = camera->subY;
        *width = camera->subWidth;
        *height = camera->subHeight;
        answer = 0;
    }
    answer = IntResult(EGetSubframe, answer);
    Unlock();
    return answer;
}

/* A subframe that leaves the sensor is refused and changes nothing. */
static int SetSubframe(Entry entry, void* handle, int x, int y, int width, int height)
{
    Camera* camera = CameraOf(handle);
    if (camera == NULL)
        return IntResult(entry, kFailed);
    int answer = kBadValue;
    if (FitsSensor(camera, x, y, width, height)) {
        camera->subX = x;
        camera->subY = y;
        camera->subWidth = width;
        camera->subHeight = height;
        answer = 0;
    }
    return IntResult(entry, answer);
}

EXPORT int CorvanSubframe(void* handle, int x, int y, int width, int height)
{
    Lock();
    RECORD(ESubframe, handle, NULL, x, y, width, height);
    const int answer = SetSubframe(ESubframe, handle, x, y, width, height);
    Unlock();
    return answer;
}

EXPORT int CorvanSubframePos(void* handle, int x, int y)
{
    Lock();
    RECORD(ESubframePos, handle, NULL, x, y);
    Camera* camera = CameraOf(handle);
    const int answer = camera != NULL
        ? SetSubframe(ESubframePos, handle, x, y, camera->subWidth, camera->subHeight)
        : IntResult(ESubframePos, kFailed);
    Unlock();
    return answer;
}

EXPORT int CorvanSubframeSize(void* handle, int width, int height)
{
    Lock();
    RECORD(ESubframeSize, handle, NULL, width, height);
    Camera* camera = CameraOf(handle);
    const int answer = camera != NULL
        ? SetSubframe(ESubframeSize, handle, camera->subX, camera->subY, width, height)
        : IntResult(ESubframeSize, kFailed);
    Unlock();
    return answer;
}

/* Stands for a value that is recorded but not kept; 0 would not do, as it is the offset of the
   first field. */
#define NO_FIELD ((size_t)-1)
#define FIELD(name) offsetof(Camera, name)

/* The entries that take one int or bool, keep it in an int field of the camera (or nowhere)
 * and answer 0. */
static int StoreValue(Entry entry, void* handle, int value, size_t field)
{
    Lock();
    RECORD(entry, handle, NULL, value);
    Camera* camera = CameraOf(handle);
    int answer = kFailed;
    if (camera != NULL) {
        /* The field is reached by its offset, so FIELD must name an int of Camera: sizeof value
           bytes are written whatever its type. Bool arguments arrive here already widened to 0 or
           1. */
        if (field != NO_FIELD)
            memcpy((char*)camera + field, &value, sizeof value);
        answer = 0;
    }
    answer = IntResult(entry, answer);
    Unlock();
    return answer;
}

EXPORT int CorvanSetSubSample(void* handle, bool on)
{
    return StoreValue(ESetSubSample, handle, on, FIELD(subSample));
}

EXPORT int CorvanSetPreview(void* handle, bool on)
{
    return StoreValue(ESetPreview, handle, on, FIELD(preview));
}

/* Records the window and the message numbers but does not post or call anything; a caller learns
   of a finished exposure by polling. */
EXPORT int CorvanExposureReadyCallback(void* handle, void* window, int message, int wParam,
                                       int lParam)
{
    Lock();
    RECORD(EExposureReadyCallback, handle, window, message, wParam, lParam);
    const int answer = IntResult(EExposureReadyCallback, CameraOf(handle) != NULL ? 0 : kFailed);
    Unlock();
    return answer;
}

EXPORT int CorvanGuide(void* handle, int axis)
{
    return StoreValue(EGuide, handle, axis, NO_FIELD);
}

EXPORT int CorvanGuidePort(void* handle, int value)
{
    return StoreValue(EGuidePort, handle, value, NO_FIELD);
}

/* Returns at once and keeps no guiding state, so a test checks the axis and duration in the call
   log. */
EXPORT int CorvanPulseGuide(void* handle, int axis, int milliseconds)
{
    Lock();
    RECORD(EPulseGuide, handle, NULL, axis, milliseconds);
    const int answer = IntResult(EPulseGuide, CameraOf(handle) != NULL ? 0 : kFailed);
    Unlock();
    return answer;
}

EXPORT int CorvanStopGuiding(void* handle)
{
    Lock();
    RECORD0(EStopGuiding, handle, NULL);
    const int answer = IntResult(EStopGuiding, CameraOf(handle) != NULL ? 0 : kFailed);
    Unlock();
    return answer;
}

EXPORT int CorvanStopGuidingBeforeDownload(void* handle, bool on)
{
    return StoreValue(EStopGuidingBeforeDownload, handle, on, NO_FIELD);
}

#ifndef SIM_CORVAN_PARTIAL
/* Reads the values given in the spec, not the ones stored by the two setters below. */
EXPORT int CorvanGetGpioInformation(void* handle, int* first, int* second)
{
    return GetPair(EGetGpioInformation, handle, first, second, 2);
}
#endif

/* The mask is taken as it is, without a range check. */
EXPORT int CorvanSetGpioDirection(void* handle, int mask)
{
    return StoreValue(ESetGpioDirection, handle, mask, FIELD(gpioDirection));
}

EXPORT int CorvanSetGpioValues(void* handle, int mask)
{
    return StoreValue(ESetGpioValues, handle, mask, FIELD(gpioValues));
}

EXPORT int CorvanAmplifier(void* handle, bool on)
{
    return StoreValue(EAmplifier, handle, on, FIELD(amplifier));
}

EXPORT bool CorvanGetAmplifierSwitched(void* handle)
{
    Lock();
    RECORD0(EGetAmplifierSwitched, handle, NULL);
    Camera* camera = CameraOf(handle);
    /* Reads back what CorvanSetAmplifierSwitched stored, which is separate from the field behind
       CorvanAmplifier. A new camera answers false. */
    const bool answer =
        BoolResult(EGetAmplifierSwitched, camera != NULL && camera->amplifierSwitched != 0);
    Unlock();
    return answer;
}

EXPORT int CorvanSetAmplifierSwitched(void* handle, bool on)
{
    return StoreValue(ESetAmplifierSwitched, handle, on, FIELD(amplifierSwitched));
}

EXPORT int CorvanClearVRegs(void* handle)
{
    Lock();
    RECORD0(EClearVRegs, handle, NULL);
    const int answer = IntResult(EClearVRegs, CameraOf(handle) != NULL ? 0 : kFailed);
    Unlock();
    return answer;
}

#ifndef SIM_CORVAN_PARTIAL
/* A healthy camera echoes the value. */
EXPORT int CorvanDiagnosticPing(void* handle, int value)
{
    Lock();
    RECORD(EDiagnosticPing, handle, NULL, value);
    /* An unknown handle answers 1, just as a ping of 1 does, so another value is needed to tell
       the two apart. */
    const int answer = IntResult(EDiagnosticPing, CameraOf(handle) != NULL ? value : kFailed);
    Unlock();
    return answer;
}
#endif

/* The hooks match the types their callers use. */
#define CHECK_HOOK(name)                                                                           \
    _Static_assert(__builtin_types_compatible_p(__typeof__(&name), name##Fn), #name)
/* Callers reach the hooks through dlsym and a cast, where the compiler cannot compare signatures.
   These checks stop the build when a hook and its Fn type differ; a new hook needs a line here
   too. */
CHECK_HOOK(SimCorvan_DefaultSpec);
CHECK_HOOK(SimCorvan_Reset);
CHECK_HOOK(SimCorvan_PlugCamera);
CHECK_HOOK(SimCorvan_UnplugCamera);
CHECK_HOOK(SimCorvan_MoveCamera);
CHECK_HOOK(SimCorvan_SetNextHandle);
CHECK_HOOK(SimCorvan_LiveHandles);
CHECK_HOOK(SimCorvan_SetRecording);
CHECK_HOOK(SimCorvan_CallCount);
CHECK_HOOK(SimCorvan_GetCall);
CHECK_HOOK(SimCorvan_ClearCalls);
CHECK_HOOK(SimCorvan_SetIntResult);
CHECK_HOOK(SimCorvan_SetFloatResult);
CHECK_HOOK(SimCorvan_SetPointerResult);
CHECK_HOOK(SimCorvan_ClearResult);
CHECK_HOOK(SimCorvan_LoadStamp);
CHECK_HOOK(SimCorvan_IsPartial);
