#include "exposure/buffers/ImageBufferMMF.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "core/diagnostics/DebugHelper.h"
#include "core/diagnostics/ErrorReporter.h"
#include "core/time/StopWatch.h"
#include "exposure/buffers/ImageBufferAllocator.h"
#include "platform/PlatformText.h"

namespace VexaCore {

namespace {

// The number of the last name tried. Distinct names come from the exists check of each
// attempt, not from this counter, so a plain atomic increment is all it needs.
std::atomic<int> nameCounter{0};

constexpr const char* NameFormat = "Global\\CorvanMemoryFile%d";
constexpr int NameSize = 100;

}   // namespace

ImageBufferMMF::ImageBufferMMF(const Platform::SharedMemoryFunctions& functions)
    : info_(true), memory_(functions)
{}

ImageBufferMMF::~ImageBufferMMF()
{
    CloseHandle();
    DropBlock();
}

int ImageBufferMMF::NameCounter()
{
    return nameCounter.load();
}

int ImageBufferMMF::NmrBytes() const
{
    return std::clamp(nmrBytes_, 0, capacity_);
}

const unsigned char* ImageBufferMMF::Bytes() const
{
    return block_ == nullptr ? nullptr : block_ + startIndex_;
}

const unsigned short* ImageBufferMMF::Pixels() const
{
    return reinterpret_cast<const unsigned short*>(Bytes());
}

unsigned char* ImageBufferMMF::Set(int bytes)
{
    if (bytes <= 0) {
        CloseHandle();
        return block_;
    }
    if (capacity_ >= bytes) {
        nmrBytes_ = bytes;
        return block_;
    }
    return CreateBlock(bytes);
}

unsigned char* ImageBufferMMF::CreateBlock(int bytes)
{
    const IVexaDebug* log = DebugHelper::App();
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        const int number = nameCounter.fetch_add(1) + 1;
        log->WriteLine("Create New File %d", number);
        char name[NameSize];
        Platform::PlatformText::Format(name, NameSize, NameFormat, number);

        int fd = -1;
        std::string object;
        const int created = memory_.Create(name, static_cast<size_t>(bytes), fd, object);
        // A name made by a crashed run or by someone else is skipped, never adopted.
        if (created == EEXIST)
            continue;
        if (created != 0) {
            log->WriteLine("\tCould not create file mapping object (%d).\n", created);
            errno = created;   // the report carries the code of this failure
            ErrorReporter::App.WriteError("MemoryMappedFile");
            continue;
        }
        log->WriteLine("\tImage Created!!");

        unsigned char* view = nullptr;
        if (int mapped = memory_.Map(fd, static_cast<size_t>(bytes), view); mapped != 0) {
            log->WriteLine("\tCould not create bytes %d", mapped);
            memory_.Unlink(object);
            memory_.Close(fd);
            continue;
        }

        DropBlock();
        CloseHandle();
        handle_ = fd;
        block_ = view;
        createdObject_ = object;
        log->WriteLine("\tBytes Created!!");
        nmrBytes_ = bytes;
        capacity_ = bytes;
        info_.SetFileName(name);
        return block_;
    }
    return nullptr;
}

void ImageBufferMMF::SetFromFile(int mappedSize, int nmrBytes, int startIndex, const char* name)
{
    nmrBytes_ = nmrBytes;
    startIndex_ = startIndex;
    const IVexaDebug* log = DebugHelper::App();
    const bool sameName = name != nullptr && std::strcmp(name, info_.FileName()) == 0;
    if (block_ != nullptr && !heapOwned_ && capacity_ >= mappedSize && sameName) {
        log->WriteLine("*** Using Old File ***");
        return;
    }
    log->WriteLine("*** Creating New File ***");
    // The name is kept even when the open fails; the capacity only follows a view that was
    // mapped, so that a failed open is tried again at the next call.
    info_.SetFileName(name);
    CloseHandle();
    DropBlock();
    OpenBlock(mappedSize, name);
}

void ImageBufferMMF::OpenBlock(int mappedSize, const char* name)
{
    const IVexaDebug* log = DebugHelper::App();
    StopWatch watch;
    int fd = -1;
    size_t size = 0;
    if (int opened = memory_.Open(name, fd, size); opened != 0) {
        log->WriteLine("Could not create file mapping object (%d).\n", opened);
        log->WriteLine("Could not create bytes (%d).\n", opened);
        return;
    }
    // Mapping past the end of the object would raise SIGBUS at the first read.
    unsigned char* view = nullptr;
    int mapped = EINVAL;
    if (mappedSize > 0 && size >= static_cast<size_t>(mappedSize))
        mapped = memory_.Map(fd, static_cast<size_t>(mappedSize), view);
    if (mapped != 0) {
        log->WriteLine("Could not create bytes (%d).\n", mapped);
        memory_.Close(fd);
        return;
    }
    handle_ = fd;
    block_ = view;
    capacity_ = mappedSize;
    log->WriteLine("Created Image (%d)", watch.EllapsedMS());
}

void ImageBufferMMF::SetFromBytes(int length, const char* bytes)
{
    const IVexaDebug* log = DebugHelper::App();
    log->WriteLine("SetFromBytes %d", length);
    if (length < 0 || bytes == nullptr)
        return;

    if (heapOwned_ && capacity_ >= length) {
        startIndex_ = 0;
        CloseHandle();
        std::memcpy(block_, bytes, static_cast<size_t>(length));
        return;
    }
    if (heapOwned_)
        log->WriteLine("--CreateBytes2 %d to %d", length, capacity_);
    else
        log->WriteLine("--CreateBytes");
    // Allocated before anything changes: a failure leaves the buffer as it was.
    std::unique_ptr<unsigned char[]> copy =
        ImageBufferAllocator::Allocate(static_cast<size_t>(length));
    startIndex_ = 0;
    CloseHandle();
    DropBlock();
    heapBlock_ = std::move(copy);
    block_ = heapBlock_.get();
    heapOwned_ = true;
    capacity_ = length;
    std::memcpy(block_, bytes, static_cast<size_t>(length));
}

void ImageBufferMMF::DropBlock()
{
    if (heapOwned_) {
        heapBlock_.reset();
    } else if (block_ != nullptr) {
        memory_.Unmap(block_, static_cast<size_t>(capacity_));
        memory_.Unlink(createdObject_);
    }
    createdObject_.clear();
    block_ = nullptr;
    capacity_ = 0;
    heapOwned_ = false;
}

void ImageBufferMMF::CloseHandle()
{
    memory_.Close(handle_);
    handle_ = -1;
}

}   // namespace VexaCore
