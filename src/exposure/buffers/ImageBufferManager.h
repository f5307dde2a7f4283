#pragma once

#include <memory>

#include "VexaExport.h"
#include "exposure/buffers/IImageBuffer.h"
#include "exposure/buffers/IImageBufferEditor.h"

namespace VexaCore {

// The double buffer of the FX2 and relay producers: the next image is made in the back buffer
// (CreateBytes) while the host still reads the current one, and Switch publishes it. A producer
// that switches right after allocating keeps a published image intact through the next
// exposure; it is overwritten only when the exposure after that allocates.
//
// Owns both buffers, of the kind chosen at construction (the heap kind by default). No lock of
// its own: the producer calls CreateBytes and Switch on its exposure thread and publishes under
// its own lock, and readers call Current() under that lock.
class VEXA_API ImageBufferManager
{
public:
    explicit ImageBufferManager(bool useMapping = false);
    ~ImageBufferManager();
    ImageBufferManager(const ImageBufferManager&) = delete;
    ImageBufferManager& operator=(const ImageBufferManager&) = delete;

    // Set(bytes) on the back buffer; its block, or null when that failed. An exception ends
    // here as the error report "ImageBufferManager::CreateBytes".
    unsigned char* CreateBytes(int bytes);
    // Flips the buffers and logs "--Switch to Second" or "--Switch to First".
    void Switch();
    const IImageBuffer* Current() const;
    // The back buffer's operation, then Switch; an exception is reported as in CreateBytes and
    // switches nothing.
    void SetFromFile(int mappedSize, int nmrBytes, int startIndex, const char* name);
    void SetFromBytes(int length, const char* bytes);
    // Set(0) on both buffers: the heap kind keeps its blocks until destruction, the
    // shared-memory kind closes its descriptors.
    void Shutdown();

    // A diagnostic run: 400 rounds of CreateBytes(6000000), filling the block with the low byte
    // of each index (a null block is skipped), and Switch. For the benchmark binary only.
    void TEST_LoadsOfImages();

private:
    IImageBufferEditor* Back() const;

    bool currentIsFirst_ = true;
    std::unique_ptr<IImageBufferEditor> first_;
    std::unique_ptr<IImageBufferEditor> second_;
};

}   // namespace VexaCore
