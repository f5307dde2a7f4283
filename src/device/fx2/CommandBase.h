#pragma once

#include "VexaExport.h"
#include "device/fx2/ICommand.h"

namespace VexaCore {

// The frame shared by the command setters: a family prefix of at most 6 bytes and a 40-byte
// frame that starts as the prefix. Frames are built in place without allocation; the append
// helpers never write past the frame and report whether the bytes fitted.
class VEXA_API CommandBase : public virtual ICommand
{
public:
    static constexpr int MaxPrefixLength = 6;
    static constexpr int FrameSize = 40;
    static constexpr int SerialExchangeLength = 8;

    // A prefix longer than 6 bytes keeps its first 6; a null prefix counts as none.
    CommandBase(const unsigned char* prefix, int prefixLength);

    int GetDataLength() const override { return length_; }
    const unsigned char* GetData() const override { return frame_; }

    // Back to the prefix alone.
    void Reset();
    // An empty frame: nothing to send or send again.
    void ClearBuffer();
    // prefix, address, the 8 exchange bytes. A null exchange is refused (empty frame, false).
    bool SetSerialExchange(int address, const unsigned char* exchange);

    int PrefixLength() const { return prefixLength_; }

protected:
    // Each appends after the current end (values cut to bytes; words and ints little-endian
    // unless named otherwise).
    void PutByte(int value);
    void PutWord(int word);
    void PutWordSwapped(int word);
    void PutInt(int value);
    // The raw argument's n bytes; nothing for a null raw.
    void PutRaw(const unsigned char* raw);
    // Room for extra more bytes after the current end.
    bool Fits(int extra) const { return length_ + extra <= FrameSize; }
    // Byte count a raw argument appends.
    static int RawLength(const unsigned char* raw) { return raw == nullptr ? 0 : raw[0]; }
    // Empties the frame and answers false: the refusal of arguments that do not fit.
    bool Refuse();

private:
    unsigned char prefix_[MaxPrefixLength] = {};
    int prefixLength_ = 0;
    unsigned char frame_[FrameSize] = {};
    int length_ = 0;
};

} // namespace VexaCore
