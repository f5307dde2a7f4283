// Reading a 4 MiB image in 2,048-byte chunks, the way the FPGA loader pulls a bitstream, through
// the file reader and the memory reader; the byte-at-a-time runs are there for contrast, to show
// that a chunked read does not degrade into single-byte work.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/io/VexaFileReader.h"
#include "core/io/VexaRawBytesReader.h"
#include "support/common/TempFolder.h"

using VexaCore::VexaFileReader;
using VexaCore::VexaRawBytesReader;

namespace {

constexpr int kImageBytes = 4 * 1024 * 1024;
constexpr int kChunk = 2048;

const std::vector<unsigned char>& Image()
{
    static const std::vector<unsigned char> image = [] {
        std::vector<unsigned char> bytes(kImageBytes);
        uint32_t x = 2463534242u;
        for (unsigned char& b : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = static_cast<unsigned char>(x);
        }
        return bytes;
    }();
    return image;
}

// The image as a file in a temporary folder that lives as long as the benchmark binary.
const std::string& ImageFile()
{
    static VexaTest::TempFolder folder;
    static const std::string path = [] {
        std::string file = folder.File("image.bit");
        const auto& image = Image();
        VexaTest::WriteWholeFile(file, std::string(image.begin(), image.end()));
        return file;
    }();
    return path;
}

template <typename Reader>
int64_t ReadInChunks(Reader& reader, unsigned char* buffer)
{
    int64_t total = 0;
    for (int n; (n = reader.ReadBytes(buffer, kChunk)) > 0;)
        total += n;
    return total;
}

template <typename Reader>
int64_t ReadByteByByte(Reader& reader, int length)
{
    int64_t sum = 0;
    for (int i = 0; i < length; ++i)
        sum += reader.ReadByte();
    return sum;
}

VexaFileReader OpenFile()
{
    return VexaFileReader(ImageFile(), true);
}

VexaRawBytesReader OpenMemory()
{
    return VexaRawBytesReader(Image().data(), kImageBytes);
}

template <typename Open>
void Chunks(benchmark::State& state, Open open)
{
    std::vector<unsigned char> buffer(kChunk);
    for (auto _ : state) {
        auto reader = open();
        if (ReadInChunks(reader, buffer.data()) != kImageBytes)
            state.SkipWithError("short read");
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

template <typename Open>
void Bytes(benchmark::State& state, Open open)
{
    for (auto _ : state) {
        auto reader = open();
        benchmark::DoNotOptimize(ReadByteByByte(reader, kImageBytes));
    }
    state.SetBytesProcessed(state.iterations() * kImageBytes);
}

BENCHMARK_CAPTURE(Chunks, FileReader, OpenFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Bytes, FileReader, OpenFile)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Chunks, MemoryReader, OpenMemory)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Bytes, MemoryReader, OpenMemory)->Unit(benchmark::kMillisecond);

} // namespace
