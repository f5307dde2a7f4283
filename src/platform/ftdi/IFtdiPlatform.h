#pragma once

#include <cstdint>

#include "VexaExport.h"

namespace VexaCore::Platform {

// A status of the FTDI layer: 0 is success; the other codes are this layer's own.
using FtStatus = int;
constexpr FtStatus kFtOk = 0;
constexpr FtStatus kFtInvalidHandle = 1;
constexpr FtStatus kFtDeviceNotFound = 2;
constexpr FtStatus kFtDeviceNotOpened = 3;
constexpr FtStatus kFtIoError = 4;
constexpr FtStatus kFtInvalidParameter = 6;
constexpr FtStatus kFtOtherError = 18;

// One open FTDI device as the layer names it. Values are never handed out twice during the
// process; 0 is no handle.
using FtHandle = uint64_t;
constexpr FtHandle kNoFtHandle = 0;

// Text sizes of the device strings, terminator included.
constexpr int kFtSerialSize = 16;
constexpr int kFtDescriptionSize = 64;

// Line settings.
constexpr int kFtBits8 = 8;
constexpr int kFtStopBits1 = 0;
constexpr int kFtParityNone = 0;

// What a fresh open runs at: the external filter wheel's line (9600 baud, 8N1) and its time
// limits, which the wheel code that uses a device as opened relies on.
constexpr int kFtDefaultBaudRate = 9600;
constexpr int kFtDefaultReadTimeoutMs = 5000;
constexpr int kFtDefaultWriteTimeoutMs = 100;

// The FTDI USB-serial devices of the machine, shaped after the maker's D2XX library: a listing
// snapshot taken by ListDevices, devices named by their index in it, and handles for I/O.
//
// Open is exclusive within the process: a device held through one handle cannot be opened
// again until that handle is closed. GetDeviceInfoByIndex reads a device's strings without
// opening it, also while this process holds it.
//
// Process-wide and replaceable: App() answers the installed layer, or the real one when none
// is installed; objects built with only the USB detector reach FTDI devices through it. The
// layer is thread-safe; nobody deletes it through this interface.
class VEXA_API IFtdiPlatform
{
public:
    // Takes a new snapshot; its number of devices in *count.
    virtual FtStatus ListDevices(int* count) = 0;
    // The strings of the index-th device of the snapshot, each terminated in its buffer.
    virtual FtStatus GetDeviceInfoByIndex(int index, char serial[kFtSerialSize],
                                          char description[kFtDescriptionSize]) = 0;
    // Opens the index-th device of the snapshot at the default line settings.
    virtual FtStatus Open(int index, FtHandle* handle) = 0;
    // The open device's identity (vendor << 16 | product) and strings.
    virtual FtStatus GetDeviceInfo(FtHandle handle, uint32_t* id, char serial[kFtSerialSize],
                                   char description[kFtDescriptionSize]) = 0;
    virtual FtStatus SetBaudRate(FtHandle handle, int baud) = 0;
    virtual FtStatus SetDataCharacteristics(FtHandle handle, int wordLength, int stopBits,
                                            int parity) = 0;
    virtual FtStatus SetTimeouts(FtHandle handle, int readMs, int writeMs) = 0;
    // Writes n bytes; the bytes written in *done.
    virtual FtStatus Write(FtHandle handle, const unsigned char* data, int n, int* done) = 0;
    // Returns once n bytes arrived or the read time-out passed, successfully either way, with
    // the bytes read in *done.
    virtual FtStatus Read(FtHandle handle, unsigned char* data, int n, int* done) = 0;
    // Gives the device up; frees nothing while another thread is still inside a call on the
    // handle.
    virtual FtStatus Close(FtHandle handle) = 0;

    // The installed layer; the real one (libftdi) when none is installed.
    static IFtdiPlatform* App();
    // Installs platform for the whole process; null restores the real layer.
    static void SetApp(IFtdiPlatform* platform);

protected:
    ~IFtdiPlatform() = default;
};

} // namespace VexaCore::Platform
