#pragma once

#include <memory>
#include <string>

#include "VexaExport.h"
#include "exposure/buffers/IImageBufferEditor.h"
#include "exposure/buffers/ImageBufferFileInfo.h"
#include "platform/SharedMemory.h"

namespace VexaCore {

// An image buffer in a named shared-memory block that a second process can open by name. The
// system's producers never build this kind; it is offered to hosts.
//
// Server side: Set makes a block named "Global\CorvanMemoryFile<n>" (n from a process-wide
// counter, up to Attempts tries, skipping names that exist already) and shows that name in
// Info()->FileName(). The block belongs to the creating user alone (see Platform::SharedMemory);
// a client under another account cannot open it. A POSIX name outlives its creator, so the
// buffer removes the name of a block it made when it drops that block (a larger Set,
// SetFromBytes, destruction); Set(0) only closes the descriptor, and the view and the name stay
// for clients.
//
// Client side: SetFromFile opens the block of another buffer by the name, size, bytes in use
// and start index that the client learnt by its own means, and keeps the view while name and
// size allow. SetFromBytes replaces the view by a heap copy of bytes handed in.
//
// Owns its descriptor, its view or heap copy, and the name of a block it made. No lock: one
// thread uses it at a time (its producer publishes it under its own lock).
class VEXA_API ImageBufferMMF : public IImageBufferEditor
{
public:
    static constexpr int Attempts = 10;

    explicit ImageBufferMMF(
        const Platform::SharedMemoryFunctions& functions = Platform::SharedMemoryFunctions::Real());
    ~ImageBufferMMF() override;
    ImageBufferMMF(const ImageBufferMMF&) = delete;
    ImageBufferMMF& operator=(const ImageBufferMMF&) = delete;

    // Bytes in use, never more than the block in use holds (the count stored by SetFromFile
    // comes from another process, and SetFromBytes may leave a shorter copy).
    int NmrBytes() const override;
    // Block + start index; null while there is no block.
    const unsigned char* Bytes() const override;
    const unsigned short* Pixels() const override;
    int StartIndex() const override { return startIndex_; }
    const IImageBufferFileInfo* Info() const override { return &info_; }

    // Set(n > 0): the block while it holds n bytes, else a new shared-memory block of n bytes
    // (null after Attempts failures, with the old block, descriptor and name kept). Set(0) (or a
    // negative count) closes the descriptor and answers the block.
    unsigned char* Set(int bytes) override;
    // Client side (see the class comment). A failed open leaves no block, capacity 0 and the
    // name stored, so the next call tries again.
    void SetFromFile(int mappedSize, int nmrBytes, int startIndex, const char* name) override;
    // Copies length bytes into a heap block (kept while large enough); start index 0, bytes in
    // use unchanged. A negative length or null bytes changes nothing. std::bad_alloc reaches
    // the caller and leaves the buffer as it was.
    void SetFromBytes(int length, const char* bytes) override;
    void SetStartIndex(int startIndex) override { startIndex_ = startIndex; }
    unsigned char* GetRawBytes() override { return block_; }

    // The size of the view or heap copy in use.
    int Capacity() const { return capacity_; }
    // (for tests) The descriptor of the block (-1 when closed), to see when it is closed.
    int Handle() const { return handle_; }

    // (for tests) The number of the last name tried by any buffer of the process (0 before the
    // first): names are process-wide, so a test can only know the next one from the last.
    static int NameCounter();

private:
    unsigned char* CreateBlock(int bytes);
    // Opens name and maps mappedSize bytes of it; logs what failed.
    void OpenBlock(int mappedSize, const char* name);
    // Unmaps a view (removing the name of a block this buffer made) or frees a heap copy.
    void DropBlock();
    void CloseHandle();

    int handle_ = -1;
    int nmrBytes_ = 0;
    int capacity_ = 0;
    int startIndex_ = 0;
    unsigned char* block_ = nullptr;   // a view, or heapBlock_
    bool heapOwned_ = false;
    ImageBufferFileInfo info_;
    Platform::SharedMemory memory_;
    std::unique_ptr<unsigned char[]> heapBlock_;
    // The object of the view when this buffer made it; empty for a client's view.
    std::string createdObject_;
};

}   // namespace VexaCore
