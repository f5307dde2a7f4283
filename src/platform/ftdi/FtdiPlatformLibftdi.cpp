/*
 * Drives FTDI chips through a table of libftdi functions, in three stages. ListDevices takes a
 * snapshot, Open turns a snapshot index into a handle with its own Record, and the first line
 * setting, Write or Read claims the device through Claim. Calls on a handle look the record up
 * with Find, lock its I/O mutex and then test closed, because Close may have run in between. The
 * list mutex, the table mutex and a record's I/O mutex are never held together, so there is no
 * lock order to keep; a change that nests them would create one.
 */
#include "platform/ftdi/FtdiPlatformLibftdi.h"

#include <cstring>

#include "platform/PlatformClock.h"
#include "platform/PlatformSleep.h"

namespace VexaCore::Platform {

namespace {

// The pause after an empty poll in Read; it bounds how often an idle read asks the chip.
constexpr int kPollSleepMs = 1;

// Only 7 and 8 data bits are accepted; for other lengths bits stays unwritten and the caller
// reports an invalid parameter.
bool ToBits(int wordLength, ftdi_bits_type* bits)
{
    switch (wordLength) {
        case 7:
            *bits = BITS_7;
            return true;
        case 8:
            *bits = BITS_8;
            return true;
        default:
            return false;
    }
}

// D2XX numbering: 0 one stop bit, 1 one and a half, 2 two.
bool ToStopBits(int stopBits, ftdi_stopbits_type* stop)
{
    switch (stopBits) {
        case 0:
            *stop = STOP_BIT_1;
            return true;
        case 1:
            *stop = STOP_BIT_15;
            return true;
        case 2:
            *stop = STOP_BIT_2;
            return true;
        default:
            return false;
    }
}

// D2XX numbering: none, odd, even, mark, space.
bool ToParity(int parity, ftdi_parity_type* out)
{
    // The position in the table is the D2XX number, so the order matters: parity 2 picks EVEN. The
    // range test below has to follow the table's length.
    static constexpr ftdi_parity_type table[] = {NONE, ODD, EVEN, MARK, SPACE};
    if (parity < 0 || parity > 4)
        return false;
    *out = table[parity];
    return true;
}

// Cuts a string that fills its buffer, so that later readers find an end inside it.
void Terminate(char* text, int size)
{
    if (text != nullptr && size > 0)
        text[size - 1] = '\0';
}

} // namespace

FtdiPlatformLibftdi::FtdiPlatformLibftdi() : FtdiPlatformLibftdi(LibFtdiFunctions::Real())
{
}

FtdiPlatformLibftdi::FtdiPlatformLibftdi(const LibFtdiFunctions& functions) : ftdi_(functions)
{
}

FtdiPlatformLibftdi::~FtdiPlatformLibftdi()
{
    // Handles are copied out first because Close locks tableMutex_ itself and erases from
    // handles_, which would deadlock or invalidate a running iteration.
    std::vector<FtHandle> open;
    {
        std::lock_guard<std::mutex> table(tableMutex_);
        for (auto& [value, record] : handles_)
            open.push_back(value);
    }
    for (FtHandle handle : open)
        Close(handle);
    std::lock_guard<std::mutex> list(listMutex_);
    FreeListLocked();
    if (listing_ != nullptr)
        ftdi_.free_context(listing_);
    listing_ = nullptr;
}

// Needs listMutex_ held. The snapshot is dropped with the list because its device pointers are
// kept alive by the list alone.
void FtdiPlatformLibftdi::FreeListLocked()
{
    snapshot_.clear();
    if (list_ != nullptr)
        ftdi_.list_free(&list_);
    list_ = nullptr;
}

FtStatus FtdiPlatformLibftdi::ListDevices(int* count)
{
    if (count == nullptr)
        return kFtInvalidParameter;
    *count = 0;
    std::lock_guard<std::mutex> list(listMutex_);
    // The old snapshot goes before the new search, so after a failed listing it is empty and every
    // index answers kFtDeviceNotFound. Indexes from an earlier listing must not be reused, as they
    // now count in the new list.
    FreeListLocked();
    if (listing_ == nullptr)
        listing_ = ftdi_.new_context();
    if (listing_ == nullptr)
        return kFtOtherError;
    ftdi_device_list* found = nullptr;
    // Vendor and product 0: libftdi's own table of FTDI chips.
    int listed = ftdi_.usb_find_all(listing_, &found, 0, 0);
    if (listed < 0) {
        if (found != nullptr)
            ftdi_.list_free(&found);
        return kFtIoError;
    }
    list_ = found;
    for (ftdi_device_list* item = list_; item != nullptr; item = item->next) {
        Entry entry;
        entry.device = item->dev;
        entry.bus = ftdi_.get_bus_number(item->dev);
        entry.address = ftdi_.get_device_address(item->dev);
        snapshot_.push_back(entry);
    }
    *count = static_cast<int>(snapshot_.size());
    return kFtOk;
}

// Needs listMutex_ held and a listing context, which a non-empty snapshot guarantees.
FtStatus FtdiPlatformLibftdi::ReadStrings(libusb_device* device, char* serial, char* description)
{
    // Opens the device for the string requests only: no interface is claimed and no driver
    // detached, also while another context of this process holds the device.
    int result = ftdi_.usb_get_strings(listing_, device, nullptr, 0, description,
                                       kFtDescriptionSize, serial, kFtSerialSize);
    Terminate(serial, kFtSerialSize);
    Terminate(description, kFtDescriptionSize);
    return result < 0 ? kFtIoError : kFtOk;
}

FtStatus FtdiPlatformLibftdi::GetDeviceInfoByIndex(int index, char serial[kFtSerialSize],
                                                   char description[kFtDescriptionSize])
{
    if (serial == nullptr || description == nullptr)
        return kFtInvalidParameter;
    serial[0] = '\0';
    description[0] = '\0';
    std::lock_guard<std::mutex> list(listMutex_);
    if (index < 0 || index >= static_cast<int>(snapshot_.size()))
        return kFtDeviceNotFound;
    return ReadStrings(snapshot_[static_cast<size_t>(index)].device, serial, description);
}

// Needs an earlier ListDevices, since index counts in its snapshot. Bus, address, id and strings
// are copied into the record here, so the handle stays usable after the next listing frees the
// device entry.
FtStatus FtdiPlatformLibftdi::Open(int index, FtHandle* handle)
{
    if (handle == nullptr)
        return kFtInvalidParameter;
    auto record = std::make_shared<Record>();
    {
        std::lock_guard<std::mutex> list(listMutex_);
        if (index < 0 || index >= static_cast<int>(snapshot_.size()))
            return kFtDeviceNotFound;
        const Entry& entry = snapshot_[static_cast<size_t>(index)];
        record->bus = entry.bus;
        record->address = entry.address;
        libusb_device_descriptor descriptor{};
        // Vendor goes in the high half and product in the low half: 0x0403 and 0x6001 give
        // 0x04036001. The id stays 0 if the descriptor can't be read.
        if (ftdi_.get_device_descriptor(entry.device, &descriptor) == 0)
            record->id = static_cast<uint32_t>(descriptor.idVendor) << 16 | descriptor.idProduct;
        // Failed strings don't fail the open; they are remembered and make GetDeviceInfo return
        // kFtIoError.
        record->hasStrings =
            ReadStrings(entry.device, record->serial, record->description) == kFtOk;
    }
    std::lock_guard<std::mutex> table(tableMutex_);
    // The insert tests and reserves the device in one step under the lock, so of two threads
    // opening the same device only one succeeds. The loser's handle is left unwritten.
    if (!held_.insert({record->bus, record->address}).second)
        return kFtDeviceNotOpened;
    *handle = ++lastHandle_;
    handles_.emplace(*handle, std::move(record));
    return kFtOk;
}

// The shared pointer keeps the record, and the mutex in it, alive for a caller even when Close
// removes the handle meanwhile.
std::shared_ptr<FtdiPlatformLibftdi::Record> FtdiPlatformLibftdi::Find(FtHandle handle)
{
    std::lock_guard<std::mutex> table(tableMutex_);
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second;
}

// Answers from what Open stored, without claiming the device; each output may be null to skip it.
FtStatus FtdiPlatformLibftdi::GetDeviceInfo(FtHandle handle, uint32_t* id,
                                            char serial[kFtSerialSize],
                                            char description[kFtDescriptionSize])
{
    std::shared_ptr<Record> record = Find(handle);
    if (record == nullptr)
        return kFtInvalidHandle;
    std::lock_guard<std::mutex> io(record->io);
    if (record->closed)
        return kFtInvalidHandle;
    if (!record->hasStrings)
        return kFtIoError;
    if (id != nullptr)
        *id = record->id;
    if (serial != nullptr)
        std::memcpy(serial, record->serial, kFtSerialSize);
    if (description != nullptr)
        std::memcpy(description, record->description, kFtDescriptionSize);
    return kFtOk;
}

// Does nothing on a claimed record, so every I/O call can start with it. A failed claim leaves
// claimed null, and the next call tries again.
FtStatus FtdiPlatformLibftdi::Claim(Record& record)
{
    if (record.claimed != nullptr)
        return kFtOk;
    ftdi_context* context = ftdi_.new_context();
    if (context == nullptr)
        return kFtOtherError;
    // The serial driver is detached for the time of the claim and given back by the close.
    context->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
    if (ftdi_.usb_open_bus_addr(context, record.bus, record.address) < 0) {
        ftdi_.free_context(context);
        return kFtDeviceNotOpened;
    }
    record.claimed = context;
    FtStatus status = ApplyLine(record);
    if (status != kFtOk) {
        // Undoing the claim keeps the rule that a non-null claimed context has had the stored line
        // settings applied.
        Release(record);
        return status;
    }
    return kFtOk;
}

FtStatus FtdiPlatformLibftdi::ApplyLine(Record& record)
{
    ftdi_bits_type bits{};
    ftdi_stopbits_type stop{};
    ftdi_parity_type parity{};
    if (!ToBits(record.wordLength, &bits) || !ToStopBits(record.stopBits, &stop) ||
        !ToParity(record.parity, &parity))
        return kFtInvalidParameter;
    if (ftdi_.set_baudrate(record.claimed, record.baud) < 0)
        return kFtIoError;
    if (ftdi_.set_line_property(record.claimed, bits, stop, parity) < 0)
        return kFtIoError;
    // libusb takes a time-out of 0 as no limit, so 0 and negative values become 1 ms.
    record.claimed->usb_read_timeout = record.readMs > 0 ? record.readMs : 1;
    record.claimed->usb_write_timeout = record.writeMs > 0 ? record.writeMs : 1;
    return kFtOk;
}

void FtdiPlatformLibftdi::Release(Record& record)
{
    if (record.claimed == nullptr)
        return;
    ftdi_.usb_close(record.claimed);
    ftdi_.free_context(record.claimed);
    record.claimed = nullptr;
}

FtStatus FtdiPlatformLibftdi::SetBaudRate(FtHandle handle, int baud)
{
    if (baud <= 0)
        return kFtInvalidParameter;
    std::shared_ptr<Record> record = Find(handle);
    if (record == nullptr)
        return kFtInvalidHandle;
    std::lock_guard<std::mutex> io(record->io);
    if (record->closed)
        return kFtInvalidHandle;
    // Stored before the claim, because Claim applies the record's values; the new rate then needs
    // no second call.
    record->baud = baud;
    if (record->claimed == nullptr)
        return Claim(*record);
    return ftdi_.set_baudrate(record->claimed, baud) < 0 ? kFtIoError : kFtOk;
}

FtStatus FtdiPlatformLibftdi::SetDataCharacteristics(FtHandle handle, int wordLength, int stopBits,
                                                     int parity)
{
    // Checked before anything is stored, so a bad value can't spoil the record and make later
    // claims fail in ApplyLine.
    ftdi_bits_type bits{};
    ftdi_stopbits_type stop{};
    ftdi_parity_type parityType{};
    if (!ToBits(wordLength, &bits) || !ToStopBits(stopBits, &stop) ||
        !ToParity(parity, &parityType))
        return kFtInvalidParameter;
    std::shared_ptr<Record> record = Find(handle);
    if (record == nullptr)
        return kFtInvalidHandle;
    std::lock_guard<std::mutex> io(record->io);
    if (record->closed)
        return kFtInvalidHandle;
    record->wordLength = wordLength;
    record->stopBits = stopBits;
    record->parity = parity;
    if (record->claimed == nullptr)
        return Claim(*record);
    return ftdi_.set_line_property(record->claimed, bits, stop, parityType) < 0 ? kFtIoError
                                                                                : kFtOk;
}

FtStatus FtdiPlatformLibftdi::SetTimeouts(FtHandle handle, int readMs, int writeMs)
{
    std::shared_ptr<Record> record = Find(handle);
    if (record == nullptr)
        return kFtInvalidHandle;
    std::lock_guard<std::mutex> io(record->io);
    if (record->closed)
        return kFtInvalidHandle;
    // Read computes its deadline from the stored readMs, so a new value applies from the next Read
    // on.
    record->readMs = readMs;
    record->writeMs = writeMs;
    if (record->claimed == nullptr)
        return Claim(*record);
    record->claimed->usb_read_timeout = readMs > 0 ? readMs : 1;
    record->claimed->usb_write_timeout = writeMs > 0 ? writeMs : 1;
    return kFtOk;
}

FtStatus FtdiPlatformLibftdi::Write(FtHandle handle, const unsigned char* data, int n, int* done)
{
    if (done != nullptr)
        *done = 0;
    if (data == nullptr || n < 0 || done == nullptr)
        return kFtInvalidParameter;
    std::shared_ptr<Record> record = Find(handle);
    if (record == nullptr)
        return kFtInvalidHandle;
    std::lock_guard<std::mutex> io(record->io);
    if (record->closed)
        return kFtInvalidHandle;
    FtStatus status = Claim(*record);
    if (status != kFtOk)
        return status;
    // An empty write still claims the device, so it reports a device that can't be claimed.
    if (n == 0)
        return kFtOk;
    int written = ftdi_.write_data(record->claimed, data, n);
    if (written < 0)
        return kFtIoError;
    *done = written;
    return kFtOk;
}

FtStatus FtdiPlatformLibftdi::Read(FtHandle handle, unsigned char* data, int n, int* done)
{
    if (done != nullptr)
        *done = 0;
    if (data == nullptr || n < 0 || done == nullptr)
        return kFtInvalidParameter;
    std::shared_ptr<Record> record = Find(handle);
    if (record == nullptr)
        return kFtInvalidHandle;
    std::lock_guard<std::mutex> io(record->io);
    if (record->closed)
        return kFtInvalidHandle;
    FtStatus status = Claim(*record);
    if (status != kFtOk)
        return status;
    const int64_t perMs = PlatformClock::PerformanceFrequency() / 1000;
    // The deadline is in counter ticks: at 1,000,000,000 ticks per second perMs is 1,000,000, and
    // a readMs of 20 adds 20,000,000. It starts after the claim, whose time therefore doesn't
    // count.
    const int64_t deadline =
        PlatformClock::PerformanceCounter() + static_cast<int64_t>(record->readMs) * perMs;
    int total = 0;
    while (total < n) {
        // Each poll asks for the remainder only: with n 10 and 4 bytes received, the next one asks
        // for 6 at data + 4.
        int got = ftdi_.read_data(record->claimed, data + total, n - total);
        if (got < 0) {
            *done = total;
            return kFtIoError;
        }
        total += got;
        if (total >= n || record->closing.load())
            break;
        // Tested after a poll, so even an expired deadline allows one read. Running out of time
        // still returns kFtOk, and the caller must compare done with n.
        if (PlatformClock::PerformanceCounter() >= deadline)
            break;
        if (got == 0)
            PlatformSleep::SleepMs(kPollSleepMs);
    }
    *done = total;
    return kFtOk;
}

FtStatus FtdiPlatformLibftdi::Close(FtHandle handle)
{
    std::shared_ptr<Record> record;
    {
        // Erasing the handle first makes new calls, and a second Close, fail with
        // kFtInvalidHandle.
        std::lock_guard<std::mutex> table(tableMutex_);
        auto it = handles_.find(handle);
        if (it == handles_.end())
            return kFtInvalidHandle;
        record = it->second;
        handles_.erase(it);
    }
    // A read still running on the handle ends at its next poll; the context goes after it,
    // and only then may the device be opened again.
    record->closing.store(true);
    {
        std::lock_guard<std::mutex> io(record->io);
        // Stops calls that found the record before it left the table and are waiting for its I/O
        // mutex; without it they could claim the device again after the release.
        record->closed = true;
        Release(*record);
    }
    std::lock_guard<std::mutex> table(tableMutex_);
    held_.erase({record->bus, record->address});
    return kFtOk;
}

} // namespace VexaCore::Platform
