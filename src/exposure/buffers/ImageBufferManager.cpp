/*
 * Holds two image buffers and one flag that picks the one readers see; the other takes the next
 * image. A producer calls CreateBytes, fills the block and then calls Switch, while SetFromFile
 * and SetFromBytes write and flip in one call. These three calls catch whatever the buffers throw,
 * so the current image stays published after an exception.
 */
#include "exposure/buffers/ImageBufferManager.h"

#include "core/diagnostics/DebugHelper.h"
#include "core/diagnostics/ErrorReporter.h"
#include "exposure/buffers/ImageBufferBytes.h"
#include "exposure/buffers/ImageBufferMMF.h"

namespace VexaCore {

namespace {

constexpr const char* CreateBytesLabel = "ImageBufferManager::CreateBytes";
constexpr int LoadsOfImagesRounds = 400;
constexpr int LoadsOfImagesBytes = 6000000;

std::unique_ptr<IImageBufferEditor> MakeBuffer(bool useMapping)
{
    if (useMapping)
        return std::make_unique<ImageBufferMMF>();
    return std::make_unique<ImageBufferBytes>();
}

}   // namespace

ImageBufferManager::ImageBufferManager(bool useMapping)
    : first_(MakeBuffer(useMapping)), second_(MakeBuffer(useMapping))
{}

ImageBufferManager::~ImageBufferManager() = default;

IImageBufferEditor* ImageBufferManager::Back() const
{
    // The exact opposite of the choice in Current(). The flag starts true, so the first image goes
    // into second_.
    return currentIsFirst_ ? second_.get() : first_.get();
}

unsigned char* ImageBufferManager::CreateBytes(int bytes)
{
    // A failed allocation is a failed exposure to the producer, never an exception.
    try {
        return Back()->Set(bytes);
    } catch (...) {
        ErrorReporter::App.WriteError(CreateBytesLabel);
        return nullptr;
    }
}

void ImageBufferManager::Switch()
{
    // Only the flag changes and no pixels are copied. The buffer that was current becomes the next
    // one to be overwritten.
    currentIsFirst_ = !currentIsFirst_;
    DebugHelper::App()->WriteLine("--Switch to %s", currentIsFirst_ ? "First" : "Second");
}

const IImageBuffer* ImageBufferManager::Current() const
{
    return currentIsFirst_ ? first_.get() : second_.get();
}

void ImageBufferManager::SetFromFile(int mappedSize, int nmrBytes, int startIndex, const char* name)
{
    try {
        Back()->SetFromFile(mappedSize, nmrBytes, startIndex, name);
        Switch();
    } catch (...) {
        ErrorReporter::App.WriteError(CreateBytesLabel);
    }
}

void ImageBufferManager::SetFromBytes(int length, const char* bytes)
{
    try {
        Back()->SetFromBytes(length, bytes);
        Switch();
    } catch (...) {
        ErrorReporter::App.WriteError(CreateBytesLabel);
    }
}

void ImageBufferManager::Shutdown()
{
    first_->Set(0);
    second_->Set(0);
}

void ImageBufferManager::TEST_LoadsOfImages()
{
    for (int round = 0; round < LoadsOfImagesRounds; ++round) {
        unsigned char* block = CreateBytes(LoadsOfImagesBytes);
        if (block != nullptr)
            for (int i = 0; i < LoadsOfImagesBytes; ++i)
                block[i] = static_cast<unsigned char>(i);
        // Runs after a null block too, so the rounds alternate strictly: each buffer gets 200 of
        // the 400 calls, and the even count leaves the flag as it was.
        Switch();
    }
}

}   // namespace VexaCore
