#pragma once

#include <string>

#include "VexaExport.h"
#include "core/io/IVexaStreamReader.h"

namespace VexaCore {

// A stream over the deciphered contents of an enciphered FX3 image file. The cipher of those
// files is not known to this library, so the stream is empty: every read delivers nothing, and
// an image parsed through it is invalid. Constructing one says so in the log.
class VEXA_API FX3FileDecoder : public IVexaStreamReader
{
public:
    explicit FX3FileDecoder(std::string path);
    ~FX3FileDecoder() = default;
    FX3FileDecoder(const FX3FileDecoder&) = delete;
    FX3FileDecoder& operator=(const FX3FileDecoder&) = delete;

    void Reset() override {}
    void SetPosition(int) override {}
    unsigned char ReadByte() override { return 0; }
    int ReadBytes(unsigned char*, int, int) override { return 0; }
    int ReadBytes(unsigned char*, int) override { return 0; }

    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

} // namespace VexaCore
