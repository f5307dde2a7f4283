#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "VexaExport.h"
#include "platform/ftdi/IFtdiPlatform.h"
#include "platform/ftdi/LibFtdiFunctions.h"

namespace VexaCore::Platform {

// The FTDI layer over libftdi 1.5.
//
// Listing takes libftdi's list of FTDI devices on a listing context of its own; Open(index)
// takes the index-th entry, and the table of open devices is keyed by bus number and address,
// which makes Open exclusive within the process. No kernel driver is touched while listing,
// reading strings or opening: strings are read with ftdi_usb_get_strings, which opens the
// device without claiming it. The first line setting or I/O on a handle claims the device on a
// context of the handle's own, with the serial driver detached for the time of the claim
// (AUTO_DETACH_REATACH_SIO_MODULE), and applies the stored line settings; Close gives the
// serial driver back. So listing never takes the port of an unrelated FTDI device, such as a
// mount's cable. A device that another process holds therefore opens here and fails at its
// first I/O (D2XX refuses the open itself).
//
// libftdi's read returns at once with what the chip has buffered, so Read polls until its
// count or its deadline, sleeping 1 ms after an empty poll; the deadline runs on the
// performance counter and the sleeps go through PlatformSleep, both replaceable in tests.
//
// Owns its listing context and list and the context of every claimed handle. Thread-safe:
// listing and the handle table have a mutex each; calls on one handle run one after another,
// calls on different handles concurrently.
class VEXA_API FtdiPlatformLibftdi : public IFtdiPlatform
{
public:
    FtdiPlatformLibftdi();
    explicit FtdiPlatformLibftdi(const LibFtdiFunctions& functions);
    // Closes every handle, then frees the list and the listing context.
    ~FtdiPlatformLibftdi();
    FtdiPlatformLibftdi(const FtdiPlatformLibftdi&) = delete;
    FtdiPlatformLibftdi& operator=(const FtdiPlatformLibftdi&) = delete;

    FtStatus ListDevices(int* count) override;
    FtStatus GetDeviceInfoByIndex(int index, char serial[kFtSerialSize],
                                  char description[kFtDescriptionSize]) override;
    FtStatus Open(int index, FtHandle* handle) override;
    FtStatus GetDeviceInfo(FtHandle handle, uint32_t* id, char serial[kFtSerialSize],
                           char description[kFtDescriptionSize]) override;
    FtStatus SetBaudRate(FtHandle handle, int baud) override;
    FtStatus SetDataCharacteristics(FtHandle handle, int wordLength, int stopBits,
                                    int parity) override;
    FtStatus SetTimeouts(FtHandle handle, int readMs, int writeMs) override;
    FtStatus Write(FtHandle handle, const unsigned char* data, int n, int* done) override;
    // A read time-out of 0 or less polls once.
    FtStatus Read(FtHandle handle, unsigned char* data, int n, int* done) override;
    FtStatus Close(FtHandle handle) override;

private:
    struct Entry
    {
        libusb_device* device = nullptr;   // held by the listing's list
        uint8_t bus = 0;
        uint8_t address = 0;
    };
    struct Record
    {
        std::mutex io;   // held for each call on the handle, and by Close
        std::atomic<bool> closing{false};   // ends a running read at its next poll
        bool closed = false;
        uint8_t bus = 0;
        uint8_t address = 0;
        uint32_t id = 0;
        bool hasStrings = false;
        char serial[kFtSerialSize] = "";
        char description[kFtDescriptionSize] = "";
        int baud = kFtDefaultBaudRate;
        int wordLength = kFtBits8;
        int stopBits = kFtStopBits1;
        int parity = kFtParityNone;
        int readMs = kFtDefaultReadTimeoutMs;
        int writeMs = kFtDefaultWriteTimeoutMs;
        ftdi_context* claimed = nullptr;   // null until the first line setting or I/O
    };

    std::shared_ptr<Record> Find(FtHandle handle);
    // Under the record's I/O mutex.
    FtStatus Claim(Record& record);
    FtStatus ApplyLine(Record& record);
    void Release(Record& record);
    FtStatus ReadStrings(libusb_device* device, char* serial, char* description);
    void FreeListLocked();

    const LibFtdiFunctions ftdi_;

    std::mutex listMutex_;
    ftdi_context* listing_ = nullptr;
    ftdi_device_list* list_ = nullptr;
    std::vector<Entry> snapshot_;

    std::mutex tableMutex_;
    std::map<FtHandle, std::shared_ptr<Record>> handles_;
    std::set<std::pair<uint8_t, uint8_t>> held_;   // bus number and address of open devices
    FtHandle lastHandle_ = kNoFtHandle;
};

} // namespace VexaCore::Platform
