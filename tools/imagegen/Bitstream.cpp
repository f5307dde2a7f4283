// The FPGA bitstreams of the FX3 cameras, as Xilinx .bit files: a preamble (a 16-bit length,
// that many bytes, a 16-bit word), four fields 'a' to 'd' (design name, part, date, time), each
// a key byte, a 16-bit big-endian length and a zero-terminated text, then 'e' with the 32-bit
// big-endian length of the configuration data that fills the rest of the file. The data opens
// with padding, the bus-width pattern and the sync word AA 99 55 66, in natural bit order.
//
// All multi-byte fields of the file are big-endian.

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>

#include "ImageSet.h"

namespace ImageGen {
namespace {

struct BitstreamKind
{
    const char* symbol;
    const char* fileName;
    const char* design;
    const char* part;
    const char* device;   // what the part field must name...
    const char* package;   // ...and its package
    size_t length;   // the length of the design the cameras ship with
};

constexpr BitstreamKind kKinds[BitstreamCount] = {
    {"bitstream_e2v", "e2v.bit", "vexa_placeholder_e2v", "7a35tcsg324", "7a35t", "csg324", 1263930},
    {"bitstream_pelda", "pelda.bit", "vexa_placeholder_pelda", "7a15tcsg324", "7a15t", "csg324",
     1122186},
    {"bitstream_imx428", "imx428.bit", "vexa_placeholder_imx428", "7a15tcsg324", "7a15t", "csg324",
     1491209},
    {"bitstream_imx428ec", "imx428ec.bit", "vexa_placeholder_imx428ec", "7a15tcsg324", "7a15t",
     "csg324", 1461403},
    {"bitstream_imx455", "imx455.bit", "vexa_placeholder_imx455", "7a75tfgg676", "7a75t", "fgg676",
     3825899},
};

constexpr uint8_t kPreamble[] = {0x00, 0x09, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F,
                                 0xF0, 0x0F, 0xF0, 0x00, 0x00, 0x01};
constexpr uint8_t kBusWidth[] = {0x00, 0x00, 0x00, 0xBB, 0x11, 0x22, 0x00, 0x44};
constexpr uint8_t kSync[] = {0xAA, 0x99, 0x55, 0x66};
constexpr uint8_t kReversedSync[] = {0x55, 0x99, 0xAA, 0x66};
constexpr uint8_t kNoop[] = {0x20, 0x00, 0x00, 0x00};
constexpr size_t kLeadingPadding = 32;
constexpr size_t kPaddingAfterBusWidth = 8;
constexpr size_t kSyncSearchLength = 2048;

const BitstreamKind& KindOf(int index)
{
    if (index < 0 || index >= BitstreamCount)
        throw ImageError{"no such bitstream"};
    return kKinds[index];
}

void PutField(Bytes& out, char key, const std::string& text)
{
    const size_t length = text.size() + 1;
    out.push_back(static_cast<uint8_t>(key));
    out.push_back(static_cast<uint8_t>(length >> 8));
    out.push_back(static_cast<uint8_t>(length & 0xFF));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

// Reads the file from its start; every read is bounds-checked and names what is missing.
class BitReader
{
public:
    BitReader(const Bytes& file, const std::string& name) : file_(file), name_(name) {}

    size_t At() const { return at_; }
    uint32_t Number(int bytes, const char* what)
    {
        Need(static_cast<size_t>(bytes), what);
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | file_[at_++];
        return value;
    }
    void Skip(size_t bytes, const char* what)
    {
        Need(bytes, what);
        at_ += bytes;
    }
    std::string Field(char key)
    {
        const std::string what = std::string("field '") + key + "'";
        if (Number(1, what.c_str()) != static_cast<uint8_t>(key))
            throw ImageError{name_ + " has no " + what + " at byte " + std::to_string(at_ - 1)};
        const uint32_t length = Number(2, what.c_str());
        Need(length, what.c_str());
        if (length == 0 || file_[at_ + length - 1] != 0)
            throw ImageError{name_ + ": " + what + " is not a zero-terminated text"};
        std::string text(reinterpret_cast<const char*>(&file_[at_]), length - 1);
        at_ += length;
        return text;
    }

private:
    void Need(size_t bytes, const std::string& what) const
    {
        if (file_.size() - at_ < bytes)
            throw ImageError{name_ + " ends inside its " + what};
    }

    const Bytes& file_;
    std::string name_;
    size_t at_ = 0;
};

bool HasAt(const Bytes& file, size_t at, const uint8_t (&word)[4])
{
    for (size_t i = 0; i < 4; ++i)
        if (file[at + i] != word[i])
            return false;
    return true;
}

template <int N>
Bytes Placeholder()
{
    return MakeBitstream(N);
}

template <int N>
Bytes Real(const Bytes& file)
{
    return CheckBitstream(N, file);
}

template <int N>
ImageKind Image()
{
    return {kKinds[N].symbol, kKinds[N].fileName, kKinds[N].fileName, &Placeholder<N>, &Real<N>};
}

}   // namespace

ImageKind BitstreamImage(int index)
{
    switch (index) {
        case 0:
            return Image<0>();
        case 1:
            return Image<1>();
        case 2:
            return Image<2>();
        case 3:
            return Image<3>();
        case 4:
            return Image<4>();
        default:
            throw ImageError{"no such bitstream"};
    }
}

// Placeholder of exactly the shipped length: the header, padding, the bus-width pattern and
// the sync word, then NOOP words up to the end (the last one cut short if need be). An FPGA
// given it syncs and then idles: it never reports itself configured.
Bytes MakeBitstream(int index)
{
    const BitstreamKind& kind = KindOf(index);
    Bytes out(std::begin(kPreamble), std::end(kPreamble));
    PutField(out, 'a', kind.design);
    PutField(out, 'b', kind.part);
    PutField(out, 'c', "2026/12/26");
    PutField(out, 'd', "00:00:00");
    const size_t dataLength = kind.length - out.size() - 5;
    out.push_back('e');
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(dataLength >> shift));
    out.insert(out.end(), kLeadingPadding, 0xFF);
    out.insert(out.end(), std::begin(kBusWidth), std::end(kBusWidth));
    out.insert(out.end(), kPaddingAfterBusWidth, 0xFF);
    out.insert(out.end(), std::begin(kSync), std::end(kSync));
    for (size_t i = 0; out.size() < kind.length; ++i)
        out.push_back(kNoop[i % 4]);
    return out;
}

// A real bitstream must be a .bit file for the camera's FPGA whose sync word (in either bit
// order) lies in the first chunk that the library sends, where it decides the bit order.
Bytes CheckBitstream(int index, const Bytes& file)
{
    const BitstreamKind& kind = KindOf(index);
    const std::string name = kind.fileName;
    BitReader reader(file, name);
    const uint32_t preamble = reader.Number(2, "preamble");
    reader.Skip(preamble, "preamble");
    reader.Number(2, "preamble");
    reader.Field('a');
    const std::string part = reader.Field('b');
    reader.Field('c');
    reader.Field('d');
    if (reader.Number(1, "field 'e'") != 'e')
        throw ImageError{name + " has no field 'e' at byte " + std::to_string(reader.At() - 1)};
    const uint32_t dataLength = reader.Number(4, "field 'e'");
    if (dataLength != file.size() - reader.At())
        throw ImageError{name + ": field 'e' gives " + std::to_string(dataLength) +
                         " bytes of data, the file holds " +
                         std::to_string(file.size() - reader.At())};
    if (part.find(kind.device) == std::string::npos || part.find(kind.package) == std::string::npos)
        throw ImageError{name + " is for part \"" + part + "\", not a " + kind.device + " in " +
                         kind.package};
    bool synced = false;
    const size_t end = std::min(file.size(), kSyncSearchLength);
    for (size_t at = 0; at + 4 <= end && !synced; ++at)
        synced = HasAt(file, at, kSync) || HasAt(file, at, kReversedSync);
    if (!synced)
        throw ImageError{name + " has no sync word in its first " +
                         std::to_string(kSyncSearchLength) + " bytes"};
    if (file.size() > 0x7FFFFFFFu)
        throw ImageError{name + " is too large"};
    if (file.size() != kind.length)
        std::printf("vexa_imagegen: note: %s has %zu bytes; the shipped design has %zu\n",
                    kind.fileName, file.size(), kind.length);
    return file;
}

}   // namespace ImageGen
