#include "exposure/fixups/PostProcessor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "camera/IVexaCameraDetails.h"

namespace VexaCore {

namespace {

unsigned short Clamp16(int64_t value)
{
    return static_cast<unsigned short>(std::clamp<int64_t>(value, 0, 0xFFFF));
}

// Truncated toward zero and clamped to 0 ... 0xFFFF, without converting an out-of-range float.
unsigned short TruncateClamp16(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 65535.0f)
        return 0xFFFF;
    return static_cast<unsigned short>(value);
}

// One output row of the odd-bin resampling at a power-of-two divisor: (d * second + c * first)
// >> shift, at most 0xFFFF.
void ResampleRow(unsigned short* out, const unsigned short* first, const unsigned short* second,
                 int n, int c, int d, int shift)
{
    int x = 0;
#if defined(__SSE2__)
    // The products in 32 bits from the low and high halves of the 16-bit multiplies; the sums
    // are at most (b + 1) * 65535 >> shift < 2 * 65536, so biased by -32768 the signed pack
    // saturates exactly at 0xFFFF.
    const __m128i cs = _mm_set1_epi16(static_cast<short>(c));
    const __m128i ds = _mm_set1_epi16(static_cast<short>(d));
    const __m128i count = _mm_cvtsi32_si128(shift);
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
    for (; x + 8 <= n; x += 8) {
        const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + x));
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(second + x));
        const __m128i fLow = _mm_mullo_epi16(f, cs);
        const __m128i fHigh = _mm_mulhi_epu16(f, cs);
        const __m128i sLow = _mm_mullo_epi16(s, ds);
        const __m128i sHigh = _mm_mulhi_epu16(s, ds);
        const __m128i lo =
            _mm_add_epi32(_mm_unpacklo_epi16(fLow, fHigh), _mm_unpacklo_epi16(sLow, sHigh));
        const __m128i hi =
            _mm_add_epi32(_mm_unpackhi_epi16(fLow, fHigh), _mm_unpackhi_epi16(sLow, sHigh));
        const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(_mm_srl_epi32(lo, count), bias32),
                                               _mm_sub_epi32(_mm_srl_epi32(hi, count), bias32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_xor_si128(packed, bias16));
    }
#endif
    for (; x < n; ++x)
        out[x] =
            static_cast<unsigned short>(std::min((d * second[x] + c * first[x]) >> shift, 0xFFFF));
}

}   // namespace

PostProcessor::PostProcessor(VexaCameraType type, IVexaCameraDetails* details)
    : type_(type), details_(details)
{}

PostProcessor::~PostProcessor() = default;

void PostProcessor::SetProcessingFlags(int flags)
{
    flags_.store(flags);
}

int PostProcessor::GetProcessingFlags()
{
    return flags_.load();
}

void PostProcessor::SetPreChargeOffset(int offset)
{
    offset_.store(offset);
}

int PostProcessor::GetPreChargeOffset()
{
    return offset_.load();
}

void PostProcessor::Process(ImageInfo info, unsigned short* pixels, bool fixBanding, bool)
{
    const int width = info.GetWidth();
    const int height = info.GetHeight();
    if (pixels == nullptr || width <= 0 || height <= 0)
        return;
    const int64_t count = static_cast<int64_t>(width) * height;
    const int flags = flags_.load();

    if (info.GetHasPrecharge())
        SubtractPreCharge(pixels, count, type_ == VexaCameraType::CameraTypeBrivo, offset_.load());
    if (info.GetIsOddBin()) {
        // W values per row: a pre-charge subtraction has already packed the pairs.
        const int64_t size = info.GetImageBufferSize();
        const int64_t rowsHeld = size > 0 ? size / (2 * static_cast<int64_t>(width)) : 0;
        ResampleOddBin(pixels, width, height, info.GetYBin(), rowsHeld);
    }
    if ((flags & LineariseFlag) != 0 && type_ != VexaCameraType::CameraTypeSonySci &&
        details_ != nullptr && details_->GetWidth() == LinearisedWidth)
        Linearise(pixels, count);
    if (fixBanding && (flags & FixBandingFlag) != 0 && details_ != nullptr &&
        details_->GetIsInterlaced() && info.GetYBin() == 1)
        FixBanding(pixels, width, height);
}

void PostProcessor::SubtractPreCharge(unsigned short* values, int64_t pixels, bool brivo,
                                      int offset)
{
    if (values == nullptr)
        return;
    if (brivo) {
        for (int64_t k = 0; k < pixels; ++k) {
            const int reference = values[2 * k];
            const int signal = values[2 * k + 1];
            const int v = Clamp16(int64_t{offset} + 2 * signal - 2 * reference);
            values[k] = static_cast<unsigned short>((v & ~1) | ((v ^ signal) & 1));
        }
        return;
    }
    int64_t k = 0;
#if defined(__SSE2__)
    // Eight pairs from two loads: each 32-bit lane holds R low and S high, so S - R saturated
    // at 0 is one unsigned subtraction in the low halves; the halves are then packed (sign-
    // extended first, so that the signed pack keeps their bits). Pixel k is written at k, which
    // the loads of pairs 2k and beyond have always passed.
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    const auto differences = [&](int64_t pair) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + 2 * pair));
        const __m128i d = _mm_subs_epu16(_mm_srli_epi32(v, 16), _mm_and_si128(v, low16));
        return _mm_srai_epi32(_mm_slli_epi32(d, 16), 16);
    };
    for (; k + 8 <= pixels; k += 8) {
        const __m128i packed = _mm_packs_epi32(differences(k), differences(k + 4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + k), packed);
    }
#endif
    for (; k < pixels; ++k) {
        const int difference = values[2 * k + 1] - values[2 * k];
        values[k] = static_cast<unsigned short>(difference < 0 ? 0 : difference);
    }
}

void PostProcessor::ResampleOddBin(unsigned short* values, int valuesPerRow, int rows, int bin,
                                   int64_t rowsHeld)
{
    if (values == nullptr || valuesPerRow <= 0 || rows <= 0 || bin < 3 || bin % 2 == 0)
        return;
    const int b = bin & ~1;
    int c = b;
    int d = 1;
    int64_t p = 0;
    // b is even; at the usual bins (3, 5, 9) a power of two, divided by a shift.
    const bool powerOfTwo = (b & (b - 1)) == 0;
    const int shift = std::countr_zero(static_cast<unsigned>(b));
    const auto row = [&](int64_t r) { return values + r * valuesPerRow; };
    for (int i = 0; i < rows; ++i) {
        if (rowsHeld > 0 && p >= rowsHeld)
            break;   // the download ends before this output row's rows
        const unsigned short* first = row(p);
        const unsigned short* second = rowsHeld > 0 && p + 1 >= rowsHeld ? first : row(p + 1);
        unsigned short* out = row(i);
        if (powerOfTwo) {
            ResampleRow(out, first, second, valuesPerRow, c, d, shift);
        } else {
            for (int x = 0; x < valuesPerRow; ++x)
                out[x] = static_cast<unsigned short>(
                    std::min((d * second[x] + c * first[x]) / b, 0xFFFF));
        }
        if (c != 1) {
            p += 1;
            c -= 1;
            d += 1;
        } else {
            p += 2;
            c = b;
            d = d - b + 1;
        }
    }
}

void PostProcessor::BuildLinearisationTable(unsigned short* table)
{
    if (table == nullptr)
        return;
    constexpr double Offset = 252.19168236577298;
    int64_t a = 0;   // the previous knot: position a, value b
    int64_t b = 0;
    for (float x = 0.0f; x < 2.0f; x += 0.01f) {
        const double xd = x;
        const auto e =
            static_cast<int64_t>((3483.195059564173 * xd + 19175.16419477963) * xd + Offset);
        const auto d = static_cast<int64_t>(xd * 52535 * 0.5 + Offset);
        for (int64_t i = a; i < e && i < TableSize; ++i)
            table[i] = static_cast<unsigned short>(b + (i - a) * (d - b) / (e - a));
        a = e;
        b = d;
    }
    for (int64_t i = a; i < TableSize; ++i)
        table[i] = static_cast<unsigned short>(b + (i - a) * (TableSize - b) / (TableSize - a));
}

void PostProcessor::Linearise(unsigned short* pixels, int64_t count)
{
    if (!table_) {
        table_.reset(new (std::nothrow) unsigned short[TableSize]);
        if (!table_)
            return;   // no room this time; the next image tries again
        BuildLinearisationTable(table_.get());
    }
    const unsigned short* table = table_.get();
    int64_t i = 0;
    // Four pixels per load and per store: each 16-bit lane is mapped where it stands, so the
    // byte order of the machine does not matter.
    for (; i + 4 <= count; i += 4) {
        uint64_t four;
        std::memcpy(&four, pixels + i, sizeof four);
        const uint64_t mapped = static_cast<uint64_t>(table[four & 0xFFFF]) |
            static_cast<uint64_t>(table[(four >> 16) & 0xFFFF]) << 16 |
            static_cast<uint64_t>(table[(four >> 32) & 0xFFFF]) << 32 |
            static_cast<uint64_t>(table[four >> 48]) << 48;
        std::memcpy(pixels + i, &mapped, sizeof mapped);
    }
    for (; i < count; ++i)
        pixels[i] = table[pixels[i]];
}

void PostProcessor::FixBanding(unsigned short* pixels, int width, int height)
{
    if (pixels == nullptr || width <= 0 || height <= 1)
        return;
    const int evenRows = height / 2 + height % 2;
    const int oddRows = height / 2;
    const float w = static_cast<float>(width);
    const auto row = [&](int y) { return pixels + static_cast<int64_t>(y) * width; };

    float meanSum[2] = {0.0f, 0.0f};
    for (int y = 0; y < height; ++y) {
        const unsigned short* r = row(y);
        uint64_t sum = 0;
        for (int x = 0; x < width; ++x)
            sum += r[x];
        meanSum[y & 1] += static_cast<float>(sum) / w;
    }
    const float mean[2] = {meanSum[0] / static_cast<float>(evenRows),
                           meanSum[1] / static_cast<float>(oddRows)};

    float varianceSum[2] = {0.0f, 0.0f};
    for (int y = 0; y < height; ++y) {
        const unsigned short* r = row(y);
        const float m = mean[y & 1];
        float squares = 0.0f;
        for (int x = 0; x < width; ++x) {
            const float deviation = static_cast<float>(r[x]) - m;
            squares += deviation * deviation;
        }
        varianceSum[y & 1] += squares / w;
    }
    const float varianceEven = varianceSum[0] / static_cast<float>(evenRows);
    const float varianceOdd = varianceSum[1] / static_cast<float>(oddRows);
    if (varianceEven == 0.0f || varianceOdd == 0.0f)
        return;

    const float spreadEven = std::sqrt(varianceEven);
    const float spreadOdd = std::sqrt(varianceOdd);
    const float gainEven = (spreadOdd + spreadEven) / (2.0f * spreadEven);
    const float gainOdd = (spreadOdd + spreadEven) / (2.0f * spreadOdd);
    const float shift = (mean[0] * gainEven - mean[1] * gainOdd) * 0.5f;
    for (int y = 0; y < height; ++y) {
        unsigned short* r = row(y);
        const bool even = (y & 1) == 0;
        const float gain = even ? gainEven : gainOdd;
        const float add = even ? -shift : shift;
        for (int x = 0; x < width; ++x)
            r[x] = TruncateClamp16(static_cast<float>(r[x]) * gain + add);
    }
}

}   // namespace VexaCore
